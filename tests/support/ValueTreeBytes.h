#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// JUCE's value-tree stream written out byte by byte, for states no save would produce: damaged,
// crafted or hostile ones. A tree is its type (a zero-terminated name), a compressed count of
// properties, each a zero-terminated name, a compressed size and a value (a type marker, then its
// bytes), and a compressed count of children, each a tree. A compressed number is one byte giving
// how many little-endian bytes follow.
namespace value_tree_bytes
{
using Bytes = std::vector<char>;

// Type markers of the values.
inline constexpr char intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4, stringMarker = 5,
                      int64Marker = 6, arrayMarker = 7, binaryMarker = 8;

// The text and, unless told otherwise, its terminating zero.
void appendText (Bytes& b, std::string_view text, bool withZero = true);

// A compressed number in its widest form: four value bytes.
void appendCompressed (Bytes& b, std::uint32_t value);

// A compressed number small enough for one value byte.
void appendSmall (Bytes& b, std::uint8_t value);

void appendStringProperty (Bytes& b, std::string_view name, std::string_view value);
void appendDoubleProperty (Bytes& b, std::string_view name, double value);

// Values in their stream form: a compressed size, the type marker and the value's bytes.
Bytes textValue (std::string_view text, bool withZero = true); // JUCE writes the zero; its reader needs none
Bytes boolValue (bool value);
Bytes doubleValue (double value);
Bytes emptyBinaryValue(); // its size (one byte, the marker) and the marker alone
Bytes arrayValue (const std::vector<Bytes>& elements);

// A tree of the given type nested `levels` deep: each level has no properties and one child.
Bytes nestedTrees (std::string_view rootType, int levels);

// A parameter state whose one child holds the property "value" twice: reading the second value
// compares it with the first.
Bytes propertyTwice (const Bytes& first, const Bytes& second);

// A tree of the given type that claims 2^31 - 1 properties and holds none.
Bytes hugePropertyCount (std::string_view rootType);

// Parameter states crafted to harm a reader that trusts them: each once took a host down, froze
// it or made it allocate gigabytes. Every format's state loader is tried with all of them.
struct HostileBlob
{
    const char* name;
    Bytes bytes;
};
std::vector<HostileBlob> hostileParameterBlobs();
}
