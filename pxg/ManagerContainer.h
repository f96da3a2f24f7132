// What shows a form manager: the window, and the resource provider that forms added through the
// manager receive when they have none. The container owns its manager or borrows it.
#pragma once

namespace VM::WKA {
class WindowBase;
}

namespace VM::PXG {

class FormManager;
class ResourceProvider;

class ManagerContainer {
 public:
  // Without a manager a new one is made and owned (owns is then true). With an owner its
  // resource provider is taken over. The manager's owner window is set by the derived class.
  ManagerContainer(ManagerContainer* owner, FormManager* manager, bool owns);
  // Deletes an owned manager.
  virtual ~ManagerContainer();
  ManagerContainer(const ManagerContainer&) = delete;
  ManagerContainer& operator=(const ManagerContainer&) = delete;

  // The window that shows the manager.
  virtual WKA::WindowBase* getWindow() = 0;
  // Deletes the current manager when owned, then keeps the new one and the flag.
  virtual void setFormManager(FormManager* manager, bool owns);
  virtual void setResourceProvider(ResourceProvider* provider) { mProvider = provider; }

  ResourceProvider* getResourceProvider() const { return mProvider; }
  FormManager* formManager() const { return mManager; }
  ManagerContainer* owner() const { return mOwnerContainer; }
  bool ownsManager() const { return mOwnsManager; }

 protected:
  ManagerContainer* mOwnerContainer;  // whose window is the natural parent of this one
  FormManager* mManager;
  ResourceProvider* mProvider = nullptr;
  bool mOwnsManager;
};

}  // namespace VM::PXG
