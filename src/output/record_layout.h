// Record layouts as data: a record is an ordered list of fields, each a
// scalar, a counted list slice or a text field of the workspace. The writer
// packs records from these lists and readers of TOV.INT decode them by the
// same lists, so the byte offsets exist in one place only: the field order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tov {

struct Workspace;

inline constexpr std::size_t kRecordSize = 300;
using RecordBytes = std::array<std::byte, kRecordSize>;

enum class FieldKind : std::uint8_t { Int16, Float32, Text };

/// How many entries a field has for gear count N.
enum class Extent : std::uint8_t {
  One,      ///< a scalar (or one text field)
  PerGear,  ///< N entries, none for N below 1
  PerPair,  ///< N-1 entries, none for N below 2
};

/// What a number means beyond its value.
enum class Unit : std::uint8_t {
  None,
  Radians,  ///< an angle, also shown in degrees
};

/// How the characters of a Text field divide.
enum class TextShape : std::uint8_t {
  Whole,        ///< one text of text_width characters
  CharPerGear,  ///< one character per gear, 0x00 after gear N (the gear codes)
};

struct Field {
  std::string_view name;
  FieldKind kind;
  Extent extent;
  /// Elements per entry: 1 for a list; more where one entry of a pair
  /// interleaves several table elements (see `parts`).
  std::uint8_t group = 1;
  /// Characters of a Text field.
  std::uint8_t text_width = 0;
  /// Element `index` (counted from 0 over entries x group) of the workspace.
  const void* (*element)(const Workspace&, int index) = nullptr;
  /// For a group: the name of each element of an entry, such as
  /// "S9PAIR(I,I+1)"; empty otherwise.
  std::span<const std::string_view> parts = {};
  Unit unit = Unit::None;
  TextShape shape = TextShape::Whole;
};

/// Entries of a field for gear count n. Raises GearCount when they would
/// exceed the capacity of the workspace lists.
int entries(const Field& field, std::int16_t n);

/// Elements of a field for gear count n (entries x group).
int elements(const Field& field, std::int16_t n);

/// Bytes one element takes in a record.
int element_size(const Field& field);

/// The indices of one element, from 1, held in place: a table's part has
/// at most three ("S11A(I,I+1,I)"), so naming an element allocates nothing.
class ElementIndex {
 public:
  static constexpr std::size_t kMost = 3;

  void clear() { size_ = 0; }
  void push_back(int index) {
    if (size_ == kMost) throw std::logic_error("an element has at most three indices");
    at_[size_++] = index;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int operator[](std::size_t i) const { return at_[i]; }
  const int* data() const { return at_.data(); }
  const int* begin() const { return at_.data(); }
  const int* end() const { return at_.data() + size_; }
  operator std::span<const int>() const { return {at_.data(), size_}; }

  friend bool operator==(const ElementIndex& a, std::span<const int> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<int, kMost> at_{};
  std::uint8_t size_ = 0;
};

/// The name and indices (from 1) under which the check names element
/// `element` (counted from 0 over entries x group) of `field`: the field's
/// name, with the entry of a list or of a text of one character per gear; for
/// a part of a grouped field the table's name and the part's indices
/// ("S9PAIR(I+1,I)" of pair 2 is S9PAIR 3,2). `pair` is the pair of a pair
/// section, whose grouped fields have one entry.
void name_element(const Field& field, int element, int pair, std::string& name,
                  ElementIndex& index);

/// Bytes the whole list of fields takes for gear count n.
std::size_t list_size(std::span<const Field> layout, std::int16_t n);

/// Byte offset of every field for gear count n, computed from the order.
/// Used by readers of the file; the writer packs sequentially.
std::size_t field_offset(std::span<const Field> layout, std::size_t field, std::int16_t n);

/// Mutable access to an element, for the reads and decoders that fill it.
inline void* element_ptr(const Field& field, Workspace& workspace, int index) {
  return const_cast<void*>(field.element(workspace, index));
}

/// The bytes of a record: the fields packed in order, little-endian, without
/// alignment, the rest zero. A list over 300 bytes is cut at 300 bytes; the
/// return value says how many bytes the list held in full.
std::size_t pack_record(std::span<const Field> layout, const Workspace& workspace, std::int16_t n,
                        RecordBytes& out);

/// The inverse of pack_record: fills the fields' elements from a record.
void unpack_record(std::span<const Field> layout, const RecordBytes& in, std::int16_t n,
                   Workspace& workspace);

}  // namespace tov
