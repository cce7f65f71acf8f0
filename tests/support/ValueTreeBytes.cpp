#include "ValueTreeBytes.h"

#include <cstring>

namespace value_tree_bytes
{
void appendText (Bytes& b, std::string_view text, bool withZero)
{
    b.insert (b.end(), text.begin(), text.end());
    if (withZero)
        b.push_back (0);
}

void appendCompressed (Bytes& b, std::uint32_t value)
{
    b.push_back (4);
    for (int i = 0; i < 4; ++i)
        b.push_back (static_cast<char> (value >> (8 * i)));
}

void appendSmall (Bytes& b, std::uint8_t value)
{
    b.push_back (1);
    b.push_back (static_cast<char> (value));
}

void appendStringProperty (Bytes& b, std::string_view name, std::string_view value)
{
    appendText (b, name);
    const auto v = textValue (value);
    b.insert (b.end(), v.begin(), v.end());
}

void appendDoubleProperty (Bytes& b, std::string_view name, double value)
{
    appendText (b, name);
    const auto v = doubleValue (value);
    b.insert (b.end(), v.begin(), v.end());
}

Bytes textValue (std::string_view text, bool withZero)
{
    Bytes b;
    appendSmall (b, static_cast<std::uint8_t> (1 + text.size() + (withZero ? 1 : 0)));
    b.push_back (stringMarker);
    appendText (b, text, withZero);
    return b;
}

Bytes boolValue (bool value)
{
    return { 1, 1, value ? trueMarker : falseMarker };
}

Bytes doubleValue (double value)
{
    Bytes b;
    appendSmall (b, 9);
    b.push_back (doubleMarker);
    char bytes[sizeof (double)];
    std::memcpy (bytes, &value, sizeof (bytes));
    b.insert (b.end(), bytes, bytes + sizeof (bytes));
    return b;
}

Bytes emptyBinaryValue()
{
    return { 1, 1, binaryMarker };
}

Bytes arrayValue (const std::vector<Bytes>& elements)
{
    Bytes content { arrayMarker };
    appendSmall (content, static_cast<std::uint8_t> (elements.size()));
    for (const auto& element : elements)
        content.insert (content.end(), element.begin(), element.end());

    Bytes b;
    appendCompressed (b, static_cast<std::uint32_t> (content.size()));
    b.insert (b.end(), content.begin(), content.end());
    return b;
}

Bytes nestedTrees (std::string_view rootType, int levels)
{
    Bytes b;
    appendText (b, rootType);
    b.push_back (0);    // no properties
    appendSmall (b, 1); // one child
    for (int i = 0; i < levels; ++i)
    {
        appendText (b, "A");
        b.push_back (0);
        appendSmall (b, 1);
    }
    return b;
}

Bytes hugePropertyCount (std::string_view rootType)
{
    Bytes b;
    appendText (b, rootType);
    appendCompressed (b, 0x7fffffff);
    return b;
}

namespace
{
// Arrays nested `levels` deep as the value of one property.
Bytes nestedArrays (int levels)
{
    Bytes b;
    appendText (b, "PARAMETERS");
    b.insert (b.end(), { 1, 1 });
    appendText (b, "x");
    for (int i = 0; i < levels; ++i)
        b.insert (b.end(), { 1, 2, arrayMarker, 1, 1 }); // size 2 (ignored for arrays), one element
    b.push_back (0);
    return b;
}

Bytes hugeChildCount()
{
    Bytes b;
    appendText (b, "PARAMETERS");
    b.push_back (0);
    appendCompressed (b, 0x7fffffff);
    return b;
}

Bytes hugeBinaryValue()
{
    Bytes b;
    appendText (b, "PARAMETERS");
    b.insert (b.end(), { 1, 1 });
    appendText (b, "x");
    appendCompressed (b, 0x7fffffff);
    b.push_back (binaryMarker);
    return b;
}

Bytes hugeArray()
{
    Bytes b;
    appendText (b, "PARAMETERS");
    b.insert (b.end(), { 1, 1 });
    appendText (b, "x");
    b.insert (b.end(), { 1, 2, arrayMarker });
    appendCompressed (b, 0x7fffffff);
    return b;
}

// 16 MiB of minimal children: more nodes than any state needs.
Bytes manyChildren()
{
    Bytes b;
    appendText (b, "PARAMETERS");
    b.push_back (0);
    const std::uint32_t count = (16u << 20) / 4;
    appendCompressed (b, count);
    // Each child is { 'P', 0, 0, 0 }: its type, no properties, no children. Written in place,
    // as four million inserts take a minute in a sanitized build.
    const auto first = b.size();
    b.resize (first + 4 * (size_t) count, 0);
    for (size_t i = first; i < b.size(); i += 4)
        b[i] = 'P';
    return b;
}
}

Bytes propertyTwice (const Bytes& first, const Bytes& second)
{
    Bytes b;
    appendText (b, "PARAMETERS");
    appendSmall (b, 0); // no properties
    appendSmall (b, 1); // one child
    appendText (b, "PARAM");
    appendSmall (b, 2);
    for (const auto* value : { &first, &second })
    {
        appendText (b, "value");
        b.insert (b.end(), value->begin(), value->end());
    }
    appendSmall (b, 0); // no children
    return b;
}

std::vector<HostileBlob> hostileParameterBlobs()
{
    return {
        { "40,000 nested trees", nestedTrees ("PARAMETERS", 40000) },
        { "property count 0x7fffffff (16 bytes)", hugePropertyCount ("PARAMETERS") },
        { "child count 0x7fffffff", hugeChildCount() },
        { "binary value of 2 GB", hugeBinaryValue() },
        { "array of 2^31 elements", hugeArray() },
        { "100,000 nested arrays", nestedArrays (100000) },
        { "16 MiB of minimal children", manyChildren() },
    };
}
}
