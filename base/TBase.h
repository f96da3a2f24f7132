// The interface root IBase, its default implementation TBase, and the owning pointer EPtr.
#pragma once

#include <utility>

// The root of every interface of the program; always inherited virtually, so that an object
// implementing several interfaces holds one IBase part. Objects have exactly one owner, which
// ends them with Destroy (directly or through EPtr); nothing is reference-counted.
class IBase {
 public:
  // Destroys the complete object; the pointer is invalid afterwards.
  virtual void Destroy() = 0;
  // The inquiry that every class of the program answers with true.
  virtual bool IsValid() const = 0;
  virtual ~IBase() = default;
  // Copies the state of another object of the same concrete class.
  virtual void Assign(const IBase* other) = 0;
  // Compares with another object of the same concrete class.
  virtual bool IsEqual(const IBase* other) const = 0;
};

// The defaults of IBase: Destroy deletes the object, the inquiry answers true, Assign does
// nothing and IsEqual answers false.
class TBase : public virtual IBase {
 public:
  void Destroy() override { delete this; }
  bool IsValid() const override { return true; }
  void Assign(const IBase* other) override { (void)other; }
  bool IsEqual(const IBase* other) const override {
    (void)other;
    return false;
  }
};

// The owning pointer to an interface T (which derives from IBase): it destroys the held object
// through IBase::Destroy when it is reset or goes out of scope. It never shares ownership, so
// it moves but does not copy.
template <class T>
class EPtr {
 public:
  EPtr() = default;
  explicit EPtr(T* object) : mpObject(object) {}
  EPtr(EPtr&& other) noexcept : mpObject(std::exchange(other.mpObject, nullptr)) {}
  EPtr& operator=(EPtr&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.mpObject, nullptr));
    return *this;
  }
  EPtr(const EPtr&) = delete;
  EPtr& operator=(const EPtr&) = delete;
  virtual ~EPtr() { Reset(); }

  // Destroys the held object (if any) and takes over `object`.
  void Reset(T* object = nullptr) {
    T* old = std::exchange(mpObject, object);
    if (old) static_cast<IBase*>(old)->Destroy();
  }
  // Gives up ownership without destroying; the caller owns the result.
  T* Detach() { return std::exchange(mpObject, nullptr); }

  T* Get() const { return mpObject; }
  T* operator->() const { return mpObject; }
  T& operator*() const { return *mpObject; }
  explicit operator bool() const { return mpObject != nullptr; }

 private:
  T* mpObject = nullptr;  // the held object, null when empty
};
