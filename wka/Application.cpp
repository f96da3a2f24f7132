// The application object, its platform part and the event loop.
#include "wka/Application.h"

#include <algorithm>
#include <new>
#include <vector>

#include "qb/Diagnostics.h"
#include "wka/Module.h"
#include "wka/Window.h"
#include "wka/WindowEvents.h"

namespace VM::WKA {

ModelessDialog::~ModelessDialog() = default;

bool ApplicationImpl::onSystemTimer(std::uint32_t id, int elapsed) {
  return platform::guiTimers().onDriverMessage(id, elapsed);
}

void ApplicationImpl::addModelessDialog(ModelessDialog* dialog) {
  if (std::find(dialogs.begin(), dialogs.end(), dialog) == dialogs.end()) dialogs.push_front(dialog);
}

void ApplicationImpl::removeModelessDialog(ModelessDialog* dialog) { dialogs.remove(dialog); }

Application::Application() : impl(new ApplicationImpl(this)) {}

Application::~Application() {
  delete impl;
  platform::guiTimers().clear();
}

bool Application::sendEvent(int id, void* data) {
  try {
    WindowBase* window = mainWindow;
    return dispatchEvent(id, data, &window);
  } catch (const std::bad_alloc&) {
    VM::QB::OutOfMemory("Cannot process GUI event!");
    return false;
  }
}

bool Application::onEvent(int id, void* data) {
  if (id != kEventCommand || data == nullptr || *static_cast<const std::int32_t*>(data) != kCommandQuit) return false;
  bool mayQuit = true;
  onEvent(kEventMayQuit, &mayQuit);
  if (mayQuit) {
    if (mainWindow != nullptr) mainWindow->destroy();
    quitRequested = true;
  }
  return true;
}

void Application::exit(bool) {
  accelerators.clear();
  if (platform::guiTimers().count() != 0) platform::guiTimers().stopDriver();
}

void Application::setMenuBar(const HMenu& menu) {
  menuBar = menu.getHandle();
  accelerators.clear();
  // A work list of the bar and the submenus met on the way; an item with a shortcut gives its key.
  std::vector<HMenu> work{menu};
  for (std::size_t next = 0; next < work.size(); ++next) {
    const HMenu current = work[next];
    for (int position = 0; position < current.getItemCount(); ++position) {
      const int kind = current.getItemKind(position);
      if (kind == kMenuItemSubMenu) {
        work.push_back(current.getSubMenu(position));
      } else if (kind == kMenuItemCommand && current.getItemData(position) != 0) {
        setAccelerator(static_cast<int>(current.getItemData(position)), current.getItemId(position));
      }
    }
  }
}

Application* Application::getInstance() {
  AppModule* entry = GetEntry();
  return entry != nullptr ? entry->getApplication() : nullptr;
}

void DispatchSystemMessage(const platform::SystemMessage& message) {
  switch (message.kind) {
    case platform::SystemMessage::kTimer:
      platform::guiTimers().onDriverMessage(message.id, static_cast<int>(message.value));
      break;
    case platform::SystemMessage::kWindow:
      DispatchWindowMessage(message);
      break;
    case platform::SystemMessage::kVolume:
      OnMountTableChanged();
      break;
    default:
      break;
  }
}

void messageLoop(Application* application) {
  platform::EventSource& source = platform::eventSource();
  platform::SystemMessage message;
  for (;;) {
    // A quit accepted before the first message (or during the last) is posted before waiting: a
    // source with a display would otherwise wait for input that may never come.
    if (application->quitRequested) source.postQuit(0);
    if (!source.getMessage(message)) break;
    bool taken = false;
    for (ModelessDialog* dialog : application->impl->dialogs) {
      if (dialog->isDialogMessage(message)) {
        taken = true;
        break;
      }
    }
    if (!taken) DispatchSystemMessage(message);
    // The flag stays set, so the quit message is posted again after every message until taken.
  }
}

std::uint32_t GetMouseButtons() { return platform::eventSource().mouseButtons() & 7u; }

std::uint32_t GetModifierKeys() {
  return platform::eventSource().modifierKeys() &
         (platform::kModifierShift | platform::kModifierControl | platform::kModifierAlt);
}

}  // namespace VM::WKA
