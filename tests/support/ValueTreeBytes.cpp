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
    appendSmall (b, static_cast<std::uint8_t> (value.size() + 2)); // marker, text, zero
    b.push_back (stringMarker);
    appendText (b, value);
}

void appendDoubleProperty (Bytes& b, std::string_view name, double value)
{
    appendText (b, name);
    appendSmall (b, 9);
    b.push_back (doubleMarker);
    char bytes[sizeof (double)];
    std::memcpy (bytes, &value, sizeof (bytes));
    b.insert (b.end(), bytes, bytes + sizeof (bytes));
}

void appendEmptyBinaryProperty (Bytes& b, std::string_view name)
{
    appendText (b, name);
    appendSmall (b, 1);
    b.push_back (binaryMarker);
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
}
