// The machinery of the properties window's pages: the page base, the stacked page that picks one
// of several pages for its target, the handlers that tie one value field of a page to one
// property of the target, and the commands through which their edits are done and undone.
// GUI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <vector>

#include "base/TStr.h"
#include "pxg/Form.h"
#include "pxg/StackedForm.h"
#include "pxg/ValueEdit.h"
#include "structure/TEnsemble.h"
#include "structure/TInstr.h"
#include "structure/TSModul.h"
#include "structure/commands/BaseCommand.h"
#include "structure/commands/ConnectionCommands.h"

namespace app {

// What a page's set-object operation carries: the module, instrument or ensemble root shown, and
// an opaque argument passed along with it (0 never replaces a stored one).
struct PropertiesObject {
  TSModul* target;
  int32_t argument;
};

// Runs a page's command through the history of the ensemble (directly without one). A command
// that cannot be made or run has been reported by the history; the page goes on.
template <class Make>
bool RunPropertyCommand(TEnsemble* ensemble, Make&& make) {
  try {
    BaseCommand* command = make();
    if (command == nullptr) return false;
    ExecuteCommand(ensemble, command);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Runs the commands of body as one undo step named name (directly without a history).
void RunPropertyGroup(TEnsemble* ensemble, const char* name, const std::function<void()>& body);

class IControlEventHandler;

// The handlers of a page and the page's target.
class ControlEventHandlerContainer {
 public:
  virtual ~ControlEventHandlerContainer() { mHandlers.clear(); }
  // Binds every handler to its control of the form, in order.
  virtual void bindControls(VM::PXG::Form& form);
  // Every handler shows its property; a page's own update fills its other controls.
  virtual void update();
  // Stores the target (and the argument when it is not 0), hands both to every handler, then
  // updates.
  void setTarget(TSModul* target, int32_t argument);
  void addHandler(IControlEventHandler* handler) { mHandlers.push_back(handler); }

  TSModul* target() const { return mTarget; }
  int32_t targetArgument() const { return mTargetArgument; }
  const std::vector<IControlEventHandler*>& handlers() const { return mHandlers; }

 protected:
  std::vector<IControlEventHandler*> mHandlers;  // members of the page, not owned
  TSModul* mTarget = nullptr;
  int32_t mTargetArgument = 0;
};

// One control of a page tied to one property of the target.
class IControlEventHandler : public VM::PXG::ControlListener {
 public:
  // Appends itself to the container when one is given; without one it never refreshes a page.
  IControlEventHandler(ControlEventHandlerContainer* container, uint32_t controlId, const char* name, bool refreshPage);
  ~IControlEventHandler() override = default;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override = 0;
  // Stores the target (and the argument when it is not 0); a target is shown at once.
  virtual void setTarget(TSModul* target, int32_t argument);
  // The first call looks up the control and listens to it; later calls do nothing.
  virtual void bind(VM::PXG::Form& form);
  virtual void update() = 0;

  uint32_t controlId() const { return mControlId; }
  VM::PXG::Control* control() const { return mControl; }
  TSModul* target() const { return mTarget; }
  int32_t targetArgument() const { return mTargetArgument; }
  const TStr& name() const { return mName; }
  bool refreshPage() const { return mRefreshPage; }
  bool bound() const { return mBound; }

 protected:
  // After a command: the page re-reads its state when the handler asks for it.
  void afterCommand();

  ControlEventHandlerContainer* mContainer;
  uint32_t mControlId;
  VM::PXG::Control* mControl = nullptr;
  TSModul* mTarget = nullptr;
  int32_t mTargetArgument = 0;
  TStr mName;
  bool mRefreshPage;
  bool mBound = false;
};

// The value type a handler template stands for: "long" is the 32-bit integer of the accessors.
template <class T>
using PropertyValue = std::conditional_t<std::is_same_v<T, long>, int32_t, T>;

// A completed value field edit as the property's value: integers rounded half away from zero.
template <class T>
PropertyValue<T> EditedValue(float value) {
  if constexpr (std::is_same_v<PropertyValue<T>, int32_t>) {
    const double rounded = value >= 0.0f ? static_cast<double>(value) + 0.5 : static_cast<double>(value) - 0.5;
    return static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
  } else {
    return value;
  }
}

// The completed edit a value field reports (100001 with its final flag), or null for anything
// else; sets pending while a drag is still under way.
const VM::PXG::ValueEditReport* CompletedEdit(int eventId, void* data, bool& pending);

// ---- commands

// A module property set through its getter and setter; undo restores the value read just
// before the command ran.
template <class T>
class Cmd final : public BaseCommand {
 public:
  using Value = PropertyValue<T>;
  using Getter = Value (TSModul::*)() const;
  using Setter = void (TSModul::*)(Value);
  Cmd(TSModul* target, Getter getter, Setter setter, Value value)
      : mpTarget(target), mGetter(getter), mSetter(setter), mNew(value) {
    if (target == nullptr) throw BadInitCmdException("the module is missing");
  }
  void doCmd() override {
    mOld = (mpTarget->*mGetter)();
    (mpTarget->*mSetter)(mNew);
  }
  void undoCmd() override { (mpTarget->*mSetter)(mOld); }
  bool refersToModule(const ModuleIdSet& ids) const override { return ids.count(mpTarget->mId) != 0; }

 private:
  TSModul* mpTarget;
  Getter mGetter;
  Setter mSetter;
  Value mOld{};
  Value mNew;
};

// An instrument property set through its getter and setter.
template <class T>
class InstrCmd final : public BaseCommand {
 public:
  using Value = PropertyValue<T>;
  using Getter = Value (TInstr::*)() const;
  using Setter = void (TInstr::*)(Value);
  InstrCmd(TInstr* instr, Getter getter, Setter setter, Value value)
      : mpInstr(instr), mGetter(getter), mSetter(setter), mNew(value) {
    if (instr == nullptr) throw BadInitCmdException("the instrument is missing");
  }
  void doCmd() override {
    mOld = (mpInstr->*mGetter)();
    (mpInstr->*mSetter)(mNew);
  }
  void undoCmd() override { (mpInstr->*mSetter)(mOld); }
  bool refersToModule(const ModuleIdSet& ids) const override {
    return mpInstr->GetModule() != nullptr && ids.count(mpInstr->GetModule()->mId) != 0;
  }

 private:
  TInstr* mpInstr;
  Getter mGetter;
  Setter mSetter;
  Value mOld{};
  Value mNew;
};

// ---- handlers

template <class C, class T>
class ControlEventHandler;
template <class C, class T>
class InstrControlEventHandler;

// A value field over a module property.
template <>
class ControlEventHandler<VM::PXG::ValueEditControl, long> final : public IControlEventHandler {
 public:
  using Command = Cmd<long>;
  using IControlEventHandler::IControlEventHandler;
  void setAccessors(Command::Getter getter, Command::Setter setter) {
    mGetter = getter;
    mSetter = setter;
  }
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override;
  void update() override;

 private:
  Command::Getter mGetter = nullptr;
  Command::Setter mSetter = nullptr;
};

// A value field over an instrument property: the target module's instrument record. A page may
// give a command maker of its own for a property whose undo must restore more than the value.
template <class T>
class InstrControlEventHandler<VM::PXG::ValueEditControl, T> final : public IControlEventHandler {
 public:
  using Command = InstrCmd<T>;
  using Value = PropertyValue<T>;
  using Maker = BaseCommand* (*)(TInstr* instr, Value oldValue, Value newValue);
  using IControlEventHandler::IControlEventHandler;
  void setAccessors(typename Command::Getter getter, typename Command::Setter setter, Maker maker = nullptr) {
    mGetter = getter;
    mSetter = setter;
    mMaker = maker;
  }
  void setTarget(TSModul* target, int32_t argument) override {
    mInstr = target != nullptr ? target->mpInstr : nullptr;
    IControlEventHandler::setTarget(target, argument);
  }
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override {
    bool pending = false;
    const VM::PXG::ValueEditReport* report = CompletedEdit(eventId, data, pending);
    if (mTarget == nullptr || (report == nullptr && !pending)) return false;
    if (pending) return true;
    if (mInstr != nullptr && mGetter != nullptr && mSetter != nullptr) {
      const Value value = EditedValue<T>(report->value);
      TInstr* instr = mInstr;
      const typename Command::Getter getter = mGetter;
      const Value current = (instr->*getter)();
      RunPropertyCommand(instr->GetEnsemble(), [&]() -> BaseCommand* {
        BaseCommand* command =
            mMaker != nullptr ? mMaker(instr, current, value) : new Command(instr, getter, mSetter, value);
        command->setName(mName);
        return command;
      });
    }
    afterCommand();
    return true;
  }
  void update() override {
    auto* field = dynamic_cast<VM::PXG::ValueEditControl*>(mControl);
    if (field == nullptr || mInstr == nullptr || mGetter == nullptr) return;
    field->setValue(static_cast<float>((mInstr->*mGetter)()), false, 0, nullptr, true);
  }
  TInstr* instrument() const { return mInstr; }

 private:
  TInstr* mInstr = nullptr;
  typename Command::Getter mGetter = nullptr;
  typename Command::Setter mSetter = nullptr;
  Maker mMaker = nullptr;
};

// Hands the target on to the page a sub-form control hosts.
class SubFormEventHandler final : public IControlEventHandler {
 public:
  SubFormEventHandler(ControlEventHandlerContainer* container, uint32_t controlId)
      : IControlEventHandler(container, controlId, "", false) {}
  bool onControlEvent(uint32_t, int, void*) override { return false; }
  // A null target is handed on too, so the hosted page lets go of a module that is gone.
  void setTarget(TSModul* target, int32_t argument) override;
  void update() override;
};

// ---- pages

// A page of the properties window: a form loaded from its description, its own listener and its
// handlers. A page fetches its controls and subscribes its listener once, on its first load.
class PropertiesForm : public VM::PXG::Form, public VM::PXG::ControlListener, public ControlEventHandlerContainer {
 public:
  PropertiesForm() = default;
  ~PropertiesForm() override = default;
  // The form's own opening, then the handlers are bound.
  void open() override;
  // A description whose sub-form controls name a form type nobody registered fails as a whole:
  // the page keeps no control of it.
  bool readFrom(VM::QB::BinaryStream& stream) override;
  // A PropertiesObject: the page's target.
  void setObject(void* object) override;
  bool onControlEvent(uint32_t controlId, int eventId, void* data) override { return false; }
  TEnsemble* ensemble() const { return mTarget != nullptr ? mTarget->mpEnsemble : nullptr; }

 protected:
  // True once, at the first opening after a description was loaded: the page fetches its
  // controls and subscribes to them then.
  bool takeFirstLoad();

 private:
  bool mFetched = false;
};

// A page that shows one of its pages, chosen by the target. It owns the pages put into it.
class PropertiesStackedForm : public VM::PXG::StackedForm {
 public:
  static constexpr int32_t kNoArgument = 2147483647;
  PropertiesStackedForm() { setOwnsForms(true); }
  void setObject(void* object) override;
  // Stores the target (and the argument when it is not 0). A null target stops there; another
  // picks its page, shows it when it is not shown, and passes the target down.
  void setTarget(TSModul* target, int32_t argument);
  void showTarget();
  virtual PropertiesForm* selectPage(TSModul* target) = 0;

  TSModul* target() const { return mTarget; }
  int32_t targetArgument() const { return mTargetArgument; }

 private:
  TSModul* mTarget = nullptr;
  int32_t mTargetArgument = kNoArgument;
};

}  // namespace app
