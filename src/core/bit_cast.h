// The bits of a value as another type of the same size. std::bit_cast is
// missing from the C++ library of the WebAssembly build; both compilers
// have the builtin it is made of.
#pragma once

namespace tov {

template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast between types of different sizes");
  return __builtin_bit_cast(To, from);
}

}  // namespace tov
