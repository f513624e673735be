/*
 * Turns a field list and a gear count into counts, sizes, offsets and names, and copies elements
 * between the workspace and a record. The counts come from entries(), so a list too long for the
 * workspace raises GearCount wherever it is sized, packed or unpacked. Packing and unpacking walk
 * the list in the same order with the same element sizes, which makes one the inverse of the
 * other.
 */
#include "output/record_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/failure.h"
#include "core/workspace.h"

namespace tov {
namespace {

static_assert(std::endian::native == std::endian::little,
              "records are written little-endian straight from memory");

}  // namespace

int entries(const Field& field, std::int16_t n) {
  int count = 1;
  if (field.extent == Extent::PerGear) count = gear_entries(n);
  if (field.extent == Extent::PerPair) count = pair_entries(n);
  // The entry count is checked, not n itself: with a capacity of 6, seven gears still fit a pair
  // list but not a gear list.
  if (count > kCapacity) {
    throw Failure(Error::GearCount, "gear count " + std::to_string(n) + " is above " +
                                        std::to_string(kCapacity) + ": list " +
                                        std::string(field.name) + " has no room for it");
  }
  return count;
}

int elements(const Field& field, std::int16_t n) {
  return entries(field, n) * field.group;
}

int element_size(const Field& field) {
  switch (field.kind) {
    case FieldKind::Int16:
      return 2;
    case FieldKind::Float32:
      return 4;
    case FieldKind::Text:
      return field.text_width;
  }
  return 0;
}

void name_element(const Field& field, int element, int pair, std::string& name,
                  ElementIndex& index) {
  index.clear();
  if (field.parts.empty()) {
    name = field.name;
    if (field.extent != Extent::One || field.shape == TextShape::CharPerGear)
      index.push_back(element + 1);
    return;
  }
  // "S11A(I,I+1,I)" for pair p: the name "S11A" and the indices p, p+1, p.
  if (field.extent != Extent::One) pair = element / field.group + 1;
  // In a group of two, element 3 is part 3 % 2 = 1 of pair 3 / 2 + 1 = 2. A field of extent One
  // keeps the caller's pair.
  const std::string_view part = field.parts[static_cast<std::size_t>(element % field.group)];
  const auto open = part.find('(');
  name = part.substr(0, open);
  std::string_view args = part.substr(open + 1, part.size() - open - 2);
  while (!args.empty()) {
    const auto comma = args.find(',');
    // Any argument other than exactly "I" counts as I+1, so parts may use only these two
    // spellings.
    index.push_back(args.substr(0, comma) == "I" ? pair : pair + 1);
    args = comma == std::string_view::npos ? std::string_view() : args.substr(comma + 1);
  }
}

std::size_t list_size(std::span<const Field> layout, std::int16_t n) {
  std::size_t total = 0;
  for (const Field& field : layout)
    total += static_cast<std::size_t>(elements(field, n)) * element_size(field);
  return total;
}

std::size_t field_offset(std::span<const Field> layout, std::size_t field, std::int16_t n) {
  return list_size(layout.first(field), n);
}

std::size_t pack_record(std::span<const Field> layout, const Workspace& workspace, std::int16_t n,
                        RecordBytes& out) {
  out.fill(std::byte{0});
  std::size_t used = 0;
  for (const Field& field : layout) {
    const int count = elements(field, n);
    const std::size_t size = element_size(field);
    for (int i = 0; i < count; ++i) {
      // An element across the end is cut: a float at byte 298 leaves two bytes in the record.
      // Later ones are only counted, so the result can exceed 300.
      if (used < kRecordSize) {
        std::memcpy(out.data() + used, field.element(workspace, i),
                    std::min(size, kRecordSize - used));
      }
      used += size;
    }
  }
  return used;
}

void unpack_record(std::span<const Field> layout, const RecordBytes& in, std::int16_t n,
                   Workspace& workspace) {
  std::size_t used = 0;
  for (const Field& field : layout) {
    const int count = elements(field, n);
    const std::size_t size = element_size(field);
    // An element that does not fit whole is not read back; its place in the workspace keeps its
    // value.
    for (int i = 0; i < count && used + size <= kRecordSize; ++i, used += size)
      std::memcpy(element_ptr(field, workspace, i), in.data() + used, size);
  }
}

}  // namespace tov
