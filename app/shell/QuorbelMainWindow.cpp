// The program's main window.
#include "app/shell/QuorbelMainWindow.h"

#include <algorithm>

#include "app/shell/OneWindowFormManager.h"
#include "app/shell/QuorbelEventTarget.h"
#include "app/shell/WindowRun.h"
#include "control/MainWindowPlacement.h"
#include "control/TQuorbel.h"
#include "platform/WindowBackend.h"
#include "qb/ProgramFileTypes.h"
#include "structure/TEnsemble.h"
#include "wka/Application.h"
#include "wka/DragDrop.h"
#include "wka/Menu.h"
#include "wka/WindowEvents.h"

namespace app {
namespace {

constexpr int kIconId = 7000;
// The creation option of a fixed frame (no sizing border).
constexpr std::uint32_t kOptionFixedFrame = 0x01;

}  // namespace

QuorbelMainWindow::QuorbelMainWindow(TQuorbel* root, VM::PXG::ResourceProvider* resources) : mRoot(root) {
  setResourceProvider(resources);
  setUpViewArea();
}

void QuorbelMainWindow::setUpViewArea() {
  // The window's own manager (owned by the window) lays out the tool pane and the view area at the
  // fixed client size.
  OneWindowFormManager::attach(*this, mRoot, TRect(0, 0, kMainClientWidth, kMainClientHeight));
}

QuorbelMainWindow::~QuorbelMainWindow() {
  // The window goes in the base's destructor, which this one's events no longer reach.
  EndWindowRun();
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  if (application != nullptr && application->getMainWindow() == this) application->setMainWindow(nullptr);
}

bool QuorbelMainWindow::create() {
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  VM::WKA::WindowParams params;
  params.flags = VM::WKA::WindowParams::kClientSize;
  params.options = kOptionFixedFrame;
  params.right = kMainClientWidth;
  params.bottom = kMainClientHeight;
  params.setTitle(application != nullptr ? application->getTitle() : "");
  if (!Window::create(params)) return false;
  if (application != nullptr) {
    application->setMainWindow(this);
    if (application->menuBar != 0 && impl != nullptr) impl->setMenu(application->getMenuBar());
  }
  setIcon(kIconId);
  acceptDrop(static_cast<int>(VM::WKA::kDragTypeFiles));
  return true;
}

bool QuorbelMainWindow::onFileDrag(int id, void* data) {
  return mRoot != nullptr && HandleRootFileDrop(*mRoot, this, id, data);
}

bool QuorbelMainWindow::onEvent(int id, void* data) {
  if (onFileDrag(id, data)) return true;
  VM::WKA::Application* application = VM::WKA::Application::getInstance();
  if (id == VM::WKA::kEventCloseRequest) {
    // The system close quits as File > Exit does.
    bool mayQuit = true;
    if (application != nullptr) {
      VM::WKA::WindowBase* window = this;
      application->dispatchEvent(VM::WKA::kEventMayQuit, &mayQuit, &window);
    }
    static_cast<VM::WKA::CloseRequestEvent*>(data)->allow = mayQuit ? 1 : 0;
    return true;
  }
  // The menu bar holds the root controller's commands: the root's answer sets an item's state
  // before a focused panel answers the same id for its own context menu (MIDI Learn is
  // enabled in the bar whatever the panel has selected).
  if (id == VM::WKA::kEventMenuItem && data != nullptr && mRoot != nullptr && HandleRootEvent(*mRoot, this, id, data))
    return true;
  // What the window run plays and records ends before the root controller lets the ensemble go
  // with the window.
  if (id == VM::WKA::kEventDestroyed) EndWindowRun();
  const bool result = Window::onEvent(id, data);
  if (id == VM::WKA::kEventDestroyed && application != nullptr) {
    if (application->getMainWindow() == this) application->setMainWindow(nullptr);
    application->requestQuit();
  }
  return result;
}

void QuorbelMainWindow::savePlacement(TWndProperty& record) {
  VM::WKA::Point outer;
  getPosition(outer, false);
  VM::WKA::Size client;
  getSize(client, true);
  const bool maximised = impl != nullptr && impl->isMaximized();
  const bool normal = impl != nullptr && impl->isRestored();
  StoreMainWindowPlacement(record, TPoint{outer.mX, outer.mY}, client.width, client.height, normal, maximised);
}

void QuorbelMainWindow::applyPlacement(const TWndProperty& record) {
  const MainWindowPlacement plan = PlanMainWindowPlacement(record);
  if (plan.action == MainWindowPlacement::Action::kMaximise) {
    if (impl != nullptr) impl->maximize();
  } else if (plan.action == MainWindowPlacement::Action::kMove) {
    // The stored place is the outer corner; the whole window is kept on the screen.
    setSize(VM::WKA::Size{plan.clientWidth, plan.clientHeight}, true);
    VM::WKA::Size outer;
    getSize(outer, false);
    const TRect work = platform::windowBackend().workArea();
    const int x = std::max(work.mLeft, std::min(plan.position.mX, work.mRight - outer.width));
    const int y = std::max(work.mTop, std::min(plan.position.mY, work.mBottom - outer.height));
    setPosition(VM::WKA::Point(x, y), false);
  }
}

void QuorbelMainWindow::keepPlacement() {
  if (mRoot == nullptr || mRoot->GetEnsemble() == nullptr) return;
  TWndProperty& record = mRoot->GetEnsemble()->MainWindowRecord(0);
  savePlacement(record);
  SaveMainWindowPlacement(record);
}

}  // namespace app
