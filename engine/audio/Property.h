#pragma once
// Field-like access to a value that an object computes or acts on, so that callers can write
// `source.time = 3.0f` and `if (source.isPlaying)` while the owner keeps its invariants.
// A property is tied to its owner: it cannot be copied, so `auto t = source.time` does not
// compile and a value is read with `float t = source.time` (or `.Get()`).
namespace engine {

template <class Owner, class T, auto Getter>
class ReadOnlyProperty {
public:
    explicit ReadOnlyProperty(Owner* owner) : _owner(owner) {}
    ReadOnlyProperty(const ReadOnlyProperty&) = delete;
    ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

    T Get() const { return (_owner->*Getter)(); }
    operator T() const { return Get(); }

private:
    Owner* _owner;
};

template <class Owner, class T, auto Getter, auto Setter>
class Property {
public:
    explicit Property(Owner* owner) : _owner(owner) {}
    Property(const Property&) = delete;

    T Get() const { return (_owner->*Getter)(); }
    operator T() const { return Get(); }
    Property& operator=(T value) {
        (_owner->*Setter)(value);
        return *this;
    }
    Property& operator=(const Property& other) { return *this = other.Get(); }

private:
    Owner* _owner;
};

}  // namespace engine
