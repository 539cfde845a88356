// An owner of one platform resource: closes it exactly once, cannot be
// copied, and hands it over on move. Traits give the type, the value that
// means "none" and the close call.
#pragma once

#include <utility>

template <class Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() noexcept : value_(Traits::None()) {}
  explicit UniqueResource(Type value) noexcept : value_(value) {}
  ~UniqueResource() { Reset(); }

  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Type Get() const noexcept { return value_; }
  bool Valid() const noexcept { return !Traits::IsNone(value_); }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives up ownership without closing.
  Type Release() noexcept { return std::exchange(value_, Traits::None()); }
  void Reset(Type value = Traits::None()) noexcept {
    const Type old = std::exchange(value_, value);
    if (!Traits::IsNone(old)) Traits::Close(old);
  }
  // For calls that fill an out-parameter: closes what is held first.
  Type* Put() noexcept {
    Reset();
    return &value_;
  }

 private:
  Type value_;
};
