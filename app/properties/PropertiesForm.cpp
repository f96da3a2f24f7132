// The properties window's page machinery.
#include "app/properties/PropertiesForm.h"

#include <memory>

#include "pxg/Library.h"
#include "pxg/SubFormControl.h"
#include "structure/commands/CommandHistory.h"

namespace app {

// Passes a target module from a page down to its handlers and turns completed field edits into
// commands. setObject unpacks the target and argument, setTarget stores them and hands them on,
// and update reads the property back into the control. open must have bound the controls before a
// handler can show anything. RunPropertyGroup ends its history group on an exception as well, so a
// failing body leaves no group open.
void RunPropertyGroup(TEnsemble* ensemble, const char* name, const std::function<void()>& body) {
  CommandHistory* history = GetCommandHistory(ensemble);
  if (history != nullptr) history->beginGroup(TStr(name));
  try {
    body();
  } catch (...) {
    if (history != nullptr) history->endGroup();
    throw;
  }
  if (history != nullptr) history->endGroup();
}

const VM::PXG::ValueEditReport* CompletedEdit(int eventId, void* data, bool& pending) {
  pending = false;
  if (eventId != VM::PXG::kEventValueEdit || data == nullptr) return nullptr;
  const auto* report = static_cast<const VM::PXG::ValueEditReport*>(data);
  if (report->final == 0) {
    // The caller reports a drag step as handled but makes no command for it, so only the final
    // value reaches the history.
    pending = true;
    return nullptr;
  }
  return report;
}

// ---- container and handlers

void ControlEventHandlerContainer::bindControls(VM::PXG::Form& form) {
  for (IControlEventHandler* handler : mHandlers) handler->bind(form);
}

void ControlEventHandlerContainer::update() {
  for (IControlEventHandler* handler : mHandlers) handler->update();
}

void ControlEventHandlerContainer::setTarget(TSModul* target, int32_t argument) {
  mTarget = target;
  if (argument != 0) mTargetArgument = argument;
  // Hands on the stored argument, so after 5 a call with 0 still gives the handlers 5.
  for (IControlEventHandler* handler : mHandlers) handler->setTarget(target, mTargetArgument);
  update();
}

IControlEventHandler::IControlEventHandler(ControlEventHandlerContainer* container, uint32_t controlId,
                                           const char* name, bool refreshPage)
    : mContainer(container), mControlId(controlId), mName(name), mRefreshPage(container != nullptr && refreshPage) {
  // Handlers register while they are constructed, so their member order in a page sets the order
  // of binding.
  if (container != nullptr) container->addHandler(this);
}

void IControlEventHandler::setTarget(TSModul* target, int32_t argument) {
  mTarget = target;
  if (argument != 0) mTargetArgument = argument;
  if (target != nullptr) update();
}

void IControlEventHandler::bind(VM::PXG::Form& form) {
  if (mBound) return;
  // Set even when the form has no such control, so the lookup is not repeated and mControl stays
  // null.
  mBound = true;
  mControl = form.getControl(mControlId);
  if (mControl != nullptr) mControl->addListener(this);
}

void IControlEventHandler::afterCommand() {
  if (mRefreshPage && mContainer != nullptr) mContainer->update();
}

bool ControlEventHandler<VM::PXG::ValueEditControl, long>::onControlEvent(uint32_t controlId, int eventId, void* data) {
  bool pending = false;
  const VM::PXG::ValueEditReport* report = CompletedEdit(eventId, data, pending);
  if (mTarget == nullptr || (report == nullptr && !pending)) return false;
  if (pending) return true;
  if (mGetter != nullptr && mSetter != nullptr) {
    const int32_t value = EditedValue<long>(report->value);
    TSModul* target = mTarget;
    RunPropertyCommand(target->mpEnsemble, [&]() -> BaseCommand* {
      auto* command = new Command(target, mGetter, mSetter, value);
      command->setName(mName);
      return command;
    });
  }
  // Reached after a failed command too, so a refreshing page shows the value the module really
  // holds.
  afterCommand();
  return true;
}

void ControlEventHandler<VM::PXG::ValueEditControl, long>::update() {
  auto* field = dynamic_cast<VM::PXG::ValueEditControl*>(mControl);
  if (field == nullptr || mTarget == nullptr || mGetter == nullptr) return;
  field->setValue(static_cast<float>((mTarget->*mGetter)()), false, 0, nullptr, true);
}

void SubFormEventHandler::setTarget(TSModul* target, int32_t argument) {
  IControlEventHandler::setTarget(target, argument);
  // The base class shows only a non-null target, so the null one is handed on here.
  if (target == nullptr) update();
}

void SubFormEventHandler::update() {
  auto* host = dynamic_cast<VM::PXG::SubFormControl*>(mControl);
  if (host == nullptr || host->hostedForm() == nullptr) return;
  // Lives only for this call, so the hosted form must copy what it needs from it.
  PropertiesObject object{mTarget, mTargetArgument};
  host->hostedForm()->setObject(&object);
}

// ---- pages

void PropertiesForm::open() {
  Form::open();
  bindControls(*this);
}

bool PropertiesForm::readFrom(VM::QB::BinaryStream& stream) {
  if (!Form::readFrom(stream)) return false;
  for (VM::PXG::Control* control : controls()) {
    const auto* host = dynamic_cast<const VM::PXG::SubFormControl*>(control);
    if (host == nullptr || host->formTypeName().empty()) continue;
    // Made only to find out whether the name is registered; it is destroyed at the end of the
    // pass.
    std::unique_ptr<VM::PXG::Form> probe(VM::PXG::CreateFormByName(host->formTypeName()));
    if (probe == nullptr) {
      removeAllControls();
      return false;
    }
  }
  return true;
}

bool PropertiesForm::takeFirstLoad() {
  // A call before a description is loaded does not use up the one true result.
  if (mFetched || descriptionId() < 0) return false;
  mFetched = true;
  return true;
}

void PropertiesForm::setObject(void* object) {
  const auto* pair = static_cast<const PropertiesObject*>(object);
  // A null object clears the target but keeps the stored argument, because 0 never replaces it.
  setTarget(pair != nullptr ? pair->target : nullptr, pair != nullptr ? pair->argument : 0);
}

void PropertiesStackedForm::setObject(void* object) {
  const auto* pair = static_cast<const PropertiesObject*>(object);
  setTarget(pair != nullptr ? pair->target : nullptr, pair != nullptr ? pair->argument : 0);
}

void PropertiesStackedForm::setTarget(TSModul* target, int32_t argument) {
  mTarget = target;
  if (argument != 0) mTargetArgument = argument;
  if (target == nullptr) return;
  PropertiesForm* page = selectPage(target);
  // With no page picked the current one stays and still gets the target below.
  if (page != nullptr && page != currentPage()) showForm(page, true);
  showTarget();
}

void PropertiesStackedForm::showTarget() {
  if (auto* page = dynamic_cast<PropertiesForm*>(currentPage())) page->setTarget(mTarget, mTargetArgument);
}

}  // namespace app
