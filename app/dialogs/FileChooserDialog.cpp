// The open, save and folder chooser dialog, the choosers over it and their installation.
#include "app/dialogs/FileChooserDialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/WindowBackend.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Library.h"
#include "pxg/Controls.h"
#include "pxg/ListControl.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "qb/FileSystem.h"
#include "qb/FileTypes.h"
#include "wka/Application.h"
#include "wka/KeyCodes.h"
#include "wka/WindowEvents.h"

namespace app {

namespace {

using Mode = FileChooserDialog::Mode;

// Frame given to the icon of folder rows in relist; file rows get no icon call.
constexpr std::int32_t kFolderIconFrame = 0;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder above; the root stays the root.
std::string ParentOf(const std::string& folder) {
  // Works on the text alone, so it also answers for a folder that no longer exists. "/a/b" gives
  // "/a"; in "/a" the slash is at 0, so the result is "/", as it is for text without a slash.
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return folder.substr(0, slash);
}

// "/a/b" gives "b". The root gives an empty string, so callers deal with "/" before they use the
// result as a name.
std::string LastPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root already ends in its separator, so it is left out here; otherwise "/" and "a" would join
// to "//a".
std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The three checks below and finish all look a path up through this, so a name typed as "a.wav"
// can find an entry spelt "A.WAV".
std::optional<std::string> Native(const std::string& path) { return VM::QB::ExistingNativePath(path); }

bool IsFolder(const std::string& path) {
  const std::optional<std::string> native = Native(path);
  return native && platform::isDirectory(*native);
}

bool Exists(const std::string& path) {
  const std::optional<std::string> native = Native(path);
  return native && platform::entryExists(*native);
}

bool IsFile(const std::string& path) {
  const std::optional<std::string> native = Native(path);
  return native && platform::isRegularFile(*native);
}

// Whether every part of the path and the path itself are within the file system's limits.
bool WithinLimits(const std::string& path) {
  // Both limits are inclusive: a path of exactly kChooserMaxPath bytes passes, and so does a part
  // of kChooserMaxName.
  if (path.size() > kChooserMaxPath) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    // For "/ab/c" the parts measured are "", "ab" and "c". The empty one before the leading slash
    // has length 0 and does no harm.
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > kChooserMaxName) return false;
    start = end + 1;
  }
  return true;
}

// The folder to start in: the path when it is a folder, else its nearest folder above, else
// the current folder, else the root.
std::string StartFolder(const std::string& path) {
  std::string folder = path.empty() ? std::string() : ResolveChooserPath("/", path);
  while (!folder.empty() && folder != "/" && !IsFolder(folder)) folder = ParentOf(folder);
  // ResolveChooserPath and ParentOf give at least "/", so folder is empty here only when no path
  // was asked for. Only then is the current folder used.
  if (!folder.empty()) return folder;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string("/") : ResolveChooserPath("/", here.string());
}

// Compares without regard to letter case, so "b.aif" follows "A.WAV". If one name begins the
// other, the shorter comes first: "sub" before "sub2". Names that differ only in case are ordered
// by their bytes, so two different names never count as equal and the order stays the same at each
// listing.
bool LessByName(const FileChooserDialog::Entry& a, const FileChooserDialog::Entry& b) {
  const std::size_t n = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, so bytes above 127 in a name must be cast to
    // unsigned char first.
    const int x = std::tolower(static_cast<unsigned char>(a.name[i])), y = std::tolower(static_cast<unsigned char>(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

// Used by load when the request brings no title of its own.
const char* DefaultTitle(Mode mode) {
  switch (mode) {
    case Mode::kOpen: return "Open";
    case Mode::kSave: return "Save As";
    case Mode::kFolder: return "Browse for Folder";
  }
  return "";
}

}  // namespace

// Splits both strings into one stack of parts and joins the stack again. "/a" with "./b\c" puts
// "a" on the stack, skips ".", then adds "b" and "c", giving "/a/b/c". It works on text only and
// does not look at the disc, so the path need not exist.
std::string ResolveChooserPath(const std::string& folder, const std::string& typed) {
  std::vector<std::string> parts;
  const auto add = [&parts](const std::string& path) {
    std::string part;
    // The index runs one past the end so that the last part, which has no separator after it, is
    // handled too.
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i < path.size() && !IsSeparator(path[i])) {
        part += path[i];
        continue;
      }
      if (part == "..") {
        // At the root there is nothing to take off, so a surplus ".." is dropped and the path
        // cannot climb above "/".
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        // Skipping empty parts folds doubled separators and drops a trailing one: "/x//y/" becomes
        // "/x/y".
        parts.push_back(part);
      }
      part.clear();
    }
  };
  if (typed.empty() || !IsSeparator(typed.front())) add(folder);
  add(typed);
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

FileChooserDialog::FileChooserDialog(VM::PXG::ResourceProvider* provider, Mode mode)
    : provider_(provider), mode_(mode) {
  setResourceProvider(provider);
  // load hands its form to the manager as a raw pointer, so the manager must be the one that
  // deletes it.
  formManager()->setOwnsForms(true);
}

FileChooserDialog::~FileChooserDialog() = default;

// Loads the form, checks its controls, sets it up for the mode and only then gives it to the
// manager. The unique_ptr frees the form on each failure before that, and form_ stays null, which
// makes run refuse. The filters and filterIndex_ must be set beforehand, since the type menu is
// filled from them here.
bool FileChooserDialog::load(const std::string& title) {
  if (provider_ == nullptr || !provider_->isOpen() || form_ != nullptr) return false;
  auto form = std::make_unique<KeyForm>();
  form->setResourceProvider(provider_);
  if (!form->load(kFileChooserFormId)) return false;
  folderLine_ = dynamic_cast<VM::PXG::LabelControl*>(form->getControl(kFolderLineId));
  list_ = dynamic_cast<VM::PXG::ListControl*>(form->getControl(kListId));
  name_ = dynamic_cast<VM::PXG::TextEditControl*>(form->getControl(kNameId));
  type_ = dynamic_cast<VM::PXG::ButtonMenuControl*>(form->getControl(kTypeId));
  auto* nameLabel = dynamic_cast<VM::PXG::LabelControl*>(form->getControl(kNameLabelId));
  // A form that lacks one of these controls, or has one of another kind, is rejected as a whole,
  // so the later code can use the controls without checking each again.
  for (std::uint32_t id : {kParentId, kNewFolderId, kOkId, kCancelId}) {
    if (dynamic_cast<VM::PXG::SwitchControl*>(form->getControl(id)) == nullptr) return false;
  }
  if (folderLine_ == nullptr || list_ == nullptr || name_ == nullptr || type_ == nullptr || nameLabel == nullptr ||
      form->getControl(kTypeLabelId) == nullptr) {
    return false;
  }
  for (std::uint32_t id : {kParentId, kNewFolderId, kOkId, kCancelId, kListId, kNameId, kTypeId})
    form->getControl(id)->addListener(this);

  // One column of names, as wide as fits beside the vertical scroll bar.
  for (int c = 0; c < VM::PXG::kListColumns; ++c) list_->columnWidth[c] = -1;
  list_->columnWidth[0] = list_->getWidthBesideBar(1);
  list_->columnTitle[0] = "Name";
  list_->setSelectionMode(1);
  // relist sets the order, with folders ahead of files; sorting by column would mix the two.
  list_->setSortable(false);

  // The modes share one form. Folder mode has no file types to choose, and the file modes have no
  // New Folder switch, so each hides what it does not use.
  if (mode_ == Mode::kFolder) {
    form->getControl(kTypeLabelId)->setShown(false);
    type_->setShown(false);
    nameLabel->setTextString("Folder:");
  } else {
    form->getControl(kNewFolderId)->setShown(false);
    type_->menu().clear();
    for (std::size_t i = 0; i < filters_.size(); ++i)
      type_->menu().addItem(filters_[i].first.c_str(), filters_[i].first.c_str(), static_cast<std::int32_t>(i));
    // Menu items carry the 0-based filter number while filterIndex_ is 1-based. Entry 1 is item 0;
    // without filters the index is 0 and -1 is passed.
    type_->selectItem(filterIndex_ - 1);
    type_->setEnabled(!filters_.empty());
  }
  form->onKey = [this](int code) {
    // Only the low 16 bits hold the key code compared here; the rest is masked off so that it
    // cannot stop Enter from matching.
    if ((code & 0xFFFF) != VM::WKA::KeyCode::kEnter) return false;
    accept();
    return true;
  };
  // Typing after a click in the list goes to the name field, replacing what it holds.
  form->onChar = [this](void* data) {
    if (name_->editState() != VM::PXG::TextEditControl::kIdle) return false;
    // The field is idle at this point. refuse starts an edit with the old text selected, so the
    // character passed on next replaces it.
    refuse();
    return name_->onEvent(VM::WKA::kEventChar, data);
  };
  // Set only after all the checks, because the other methods take a non-null form_ as the sign
  // that the dialog is complete. After release the manager owns the form and this is a plain
  // reference.
  form_ = form.get();
  formManager()->addFormBelow(form.release(), true);
  title_ = title.empty() ? DefaultTitle(mode_) : title;
  return true;
}

// The order matters: filters and index come first because load fills the menu from them, and the
// folder comes after load because relist writes into the list control that load finds.
bool FileChooserDialog::build(const platform::FileChooserRequest& request) {
  if (mode_ == Mode::kFolder) return false;
  filters_ = request.filters;
  defaultExtension_ = request.defaultExtension;
  // An index outside the filters falls back to the first entry: 5 with two filters becomes 1. With
  // no filters it becomes 0, which relist and extensionToAdd take as no entry chosen.
  filterIndex_ = request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(filters_.size())
                     ? request.filterIndex
                     : (filters_.empty() ? 0 : 1);
  if (!load(request.title)) return false;
  enterFolder(StartFolder(request.initialFolder));
  setName(request.initialName);
  return true;
}

bool FileChooserDialog::build(const platform::FolderChooserRequest& request) {
  if (mode_ != Mode::kFolder) return false;
  if (!load(request.title)) return false;
  // The folder asked for is shown selected among those of its parent.
  const std::string start = request.initialFolder.empty() ? std::string() : ResolveChooserPath("/", request.initialFolder);
  // "/a/b" lists "/a" with "b" selected, so Enter at once answers "/a/b". The root has no parent
  // to list it, and a missing folder cannot be selected, so these open through StartFolder
  // instead.
  if (!start.empty() && start != "/" && IsFolder(start)) {
    enterFolder(ParentOf(start));
    selectRowNamed(LastPart(start));
  } else {
    enterFolder(StartFolder(start));
  }
  return true;
}

bool FileChooserDialog::run(VM::WKA::WindowBase* owner) {
  if (form_ == nullptr) return false;
  VM::WKA::WindowParams params;
  params.setTitle(title_.c_str());
  // Without an owner the window is opened with no parent flag.
  if (owner != nullptr) {
    params.flags |= VM::WKA::WindowParams::kParent;
    params.parent = owner;
  }
  const ModalDialogScope scope(this);
  return open(params, VM::WKA::kDialogModal);
}

std::string FileChooserDialog::nameText() const { return name_ != nullptr ? name_->getText() : std::string(); }

// Goes from the selected row to its entry through the index that relist stored in the row. The
// pointer leads into entries_, so it must not be used after a call that lists again, such as
// enterFolder.
const FileChooserDialog::Entry* FileChooserDialog::selectedEntry() const {
  if (list_ == nullptr) return nullptr;
  const VM::PXG::ListRow* row = list_->row(list_->getSelectedRow());
  if (row == nullptr || row->userData < 0 || static_cast<std::size_t>(row->userData) >= entries_.size()) return nullptr;
  return &entries_[static_cast<std::size_t>(row->userData)];
}

// Each change of folder ends a pending new-folder name, since that name was meant for the folder
// shown before. The name field is left as it is; callers that need it empty clear it themselves.
void FileChooserDialog::enterFolder(const std::string& path) {
  folder_ = path.empty() ? std::string("/") : path;
  naming_ = false;
  relist();
}

// Reads folder_ again and rebuilds entries_, the rows and the folder line from it. Call it after a
// change to the folder, the type entry or the disc. Pointers into entries_ and row numbers from
// before are void afterwards.
void FileChooserDialog::relist() {
  entries_.clear();
  VM::QB::FileName start;
  // The folder is passed with a trailing separator; the root already has one.
  start.setFolder(folder_ == "/" ? folder_ : folder_ + "/");
  VM::QB::DirectoryIterator walk(VM::QB::BuiltinFileType(VM::QB::kTypeUnknown), start, false);
  // An empty pattern lets all files through; that is the case when no type entry is in force.
  const std::string pattern =
      filterIndex_ >= 1 && filterIndex_ <= static_cast<int>(filters_.size()) ? filters_[filterIndex_ - 1].second : "";
  std::vector<Entry> folders, files;
  VM::QB::FileName found;
  while (walk.next(found)) {
    Entry entry;
    entry.folder = found.isFolder();
    if (entry.folder) {
      std::string path = found.getFolderPath();
      while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
      entry.name = LastPart(path);
    } else {
      entry.name = found.name() + found.extension();
    }
    if (entry.name.empty() || entry.name[0] == '.') continue;
    // Folders are kept whatever the pattern says, so that the user can still move about under a
    // narrow type entry. Folder mode drops the files.
    if (entry.folder) {
      folders.push_back(std::move(entry));
    } else if (mode_ != Mode::kFolder && (pattern.empty() || platform::MatchesFilterPattern(entry.name, pattern))) {
      files.push_back(std::move(entry));
    }
  }
  unreadable_ = walk.startFolderUnreadable();
  std::sort(folders.begin(), folders.end(), LessByName);
  std::sort(files.begin(), files.end(), LessByName);
  entries_ = std::move(folders);
  entries_.insert(entries_.end(), files.begin(), files.end());

  if (list_ == nullptr) return;
  list_->removeAllRows();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::int32_t row = list_->addRow();
    list_->setCellText(row, 0, entries_[i].name.c_str(), nullptr);
    // The row carries its index in entries_; selectedEntry, selectRowNamed and the click handler
    // find the entry by it.
    list_->setRowData(row, static_cast<std::intptr_t>(i));
    if (entries_[i].folder) list_->setRowIcon(row, kFolderIconFrame);
  }
  list_->scrollToRow(0, 0, false);
  list_->setEnabled(!unreadable_);
  list_->invalidate(0);
  folderLine_->setTextString(folder_);
  folderLine_->setColour(unreadable_ ? kFolderLineDisabledColour : kFolderLineColour);
}

// The name must match exactly, case included; if nothing matches, neither the selection nor the
// field changes. The field is set along with the row because acceptFolderMode answers a selected
// folder when the two agree.
void FileChooserDialog::selectRowNamed(const std::string& name) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name != name) continue;
    const std::int32_t row = list_->findRowByData(static_cast<std::intptr_t>(i));
    list_->selectRow(row, true, false, false);
    list_->scrollToRow(row, 0, false);
    setName(name);
    return;
  }
}

void FileChooserDialog::setName(const std::string& text) {
  if (name_ != nullptr) name_->setText(text);
}

// An edit in progress is ended and a new one begun at the middle of the field, which leaves the
// whole text selected. finishEditing gets event 0 rather than a key event, and onControlEvent
// accepts only on a key-down of Enter. listFocus_ is cleared so that the next Enter goes by the
// text.
void FileChooserDialog::refuse() {
  if (name_ == nullptr) return;
  const TRect r = name_->rect();
  if (name_->editState() != VM::PXG::TextEditControl::kIdle) name_->finishEditing(0, nullptr);
  name_->startEditing(TPoint((r.mLeft + r.mRight) / 2, (r.mTop + r.mBottom) / 2));
  listFocus_ = false;
}

void FileChooserDialog::finish(const std::string& path) {
  // An existing entry named in other letters is answered as it is spelt on the disc.
  const std::optional<std::string> existing = Native(path);
  // The spelling from the disc is used only for an absolute path to something that exists. A new
  // file to save has none, so its path stays as typed.
  const std::string spelt = existing && !existing->empty() && existing->front() == '/' && Exists(path) ? *existing : path;
  // choice_ has to be filled before the dialog ends; an empty one is how callers recognise a
  // cancel.
  choice_ = platform::FileChoice{spelt, mode_ == Mode::kFolder ? 0 : filterIndex_};
  end();
}

// Takes the first pattern of the chosen entry that is "*." followed by text without wildcards.
// "*.wav;*.aif" gives "wav". In "*.*" the rest is "*", so it is passed over and the default
// extension is used, unless that holds a wildcard itself; then nothing is added.
std::string FileChooserDialog::extensionToAdd() const {
  if (filterIndex_ >= 1 && filterIndex_ <= static_cast<int>(filters_.size())) {
    const std::string& pattern = filters_[static_cast<std::size_t>(filterIndex_ - 1)].second;
    std::size_t start = 0;
    while (start <= pattern.size()) {
      std::size_t end = pattern.find(';', start);
      if (end == std::string::npos) end = pattern.size();
      const std::string one = pattern.substr(start, end - start);
      if (one.size() > 2 && one.compare(0, 2, "*.") == 0 && one.find_first_of("*?", 2) == std::string::npos)
        return one.substr(2);
      // At the last pattern end is the length of the string, so start goes one past it and the
      // loop stops.
      start = end + 1;
    }
  }
  return defaultExtension_.find_first_of("*?") == std::string::npos ? defaultExtension_ : std::string();
}

// Reached from OK, from Enter and from a double click on a file. It either moves to a folder,
// refuses the text, or finishes with an answer. Whatever returns without finish leaves the dialog
// open.
void FileChooserDialog::accept() {
  const std::string text = nameText();
  if (mode_ == Mode::kFolder) {
    acceptFolderMode(text);
    return;
  }
  const Entry* selected = selectedEntry();
  // In the file modes a click on a folder leaves the name field alone, so old text may still be
  // there. listFocus_ decides then: after a click in the list the selected folder is entered,
  // after work in the field the text counts.
  if (text.empty() || (listFocus_ && selected != nullptr && selected->folder)) {
    if (selected != nullptr && selected->folder) enterFolder(Joined(folder_, selected->name));
    return;
  }
  // Checked before the text is split into parts; the resolved path is measured again below, since
  // the folder shown adds to its length.
  if (text.size() > kChooserMaxPath) {
    refuse();
    return;
  }
  std::string path = ResolveChooserPath(folder_, text);
  if (!WithinLimits(path)) {
    refuse();
    return;
  }
  if (IsFolder(path)) {
    enterFolder(path);
    // The text was relative to the folder just left. Kept, it would be looked up inside the new
    // folder at the next Enter.
    setName("");
    return;
  }
  if (mode_ == Mode::kOpen) {
    if (IsFile(path)) finish(path);
    else refuse();
    return;
  }
  // Save: a name in an existing folder; one without an extension takes the chosen type's.
  if (path == "/" || IsSeparator(text.back()) || !IsFolder(ParentOf(path))) {
    // The separator test must look at the typed text, because resolving drops a trailing one:
    // "song/" would otherwise pass as a file named "song".
    refuse();
    return;
  }
  const std::string name = LastPart(path);
  const std::string extension = extensionToAdd();
  // A dot anywhere in the name counts as an extension: "song" becomes "song.wav", while "song.mp3"
  // stays.
  if (name.find('.') == std::string::npos && !extension.empty()) path += "." + extension;
  // The added extension can break the limit: a name of 253 bytes passes the first check but has
  // 257 with ".wav".
  if (!WithinLimits(path)) {
    refuse();
    return;
  }
  // Asked again because the path may have changed: "take" may be free while "take.wav" is a
  // folder.
  if (IsFolder(path)) {
    enterFolder(path);
    setName("");
    return;
  }
  if (Exists(path)) {
    platform::MessageBoxRequest question;
    question.caption = title_;
    question.text = LastPart(path) + " already exists.\nDo you want to replace it?";
    question.buttons = platform::MessageButtons::YesNo;
    // Any answer but Yes keeps the dialog open with the name still in its field.
    if (platform::showMessageBox(question) != platform::MessageAnswer::Yes) return;
  }
  finish(path);
}

// Text that equals the selected folder's name, or none at all, answers; other text only moves
// there. Typing "other" enters that folder and clears the field, and a further Enter with nothing
// selected answers the folder shown.
void FileChooserDialog::acceptFolderMode(const std::string& text) {
  if (naming_) {
    makeNewFolder(text);
    return;
  }
  const Entry* selected = selectedEntry();
  if (text.empty() || (selected != nullptr && text == selected->name)) {
    const std::string chosen = selected != nullptr ? Joined(folder_, selected->name) : folder_;
    // A folder gone since it was listed is no answer.
    if (IsFolder(chosen)) finish(chosen);
    else refuse();
    return;
  }
  const std::string path = ResolveChooserPath(folder_, text);
  if (text.size() > kChooserMaxPath || !WithinLimits(path) || !IsFolder(path)) {
    refuse();
    return;
  }
  enterFolder(path);
  setName("");
}

// Takes a single name, so the folder is made directly inside the one shown. On a refusal or a
// failure naming_ stays set, and the next Enter tries to make a folder again. On success the new
// folder is selected with its name in the field, so the next OK answers it.
void FileChooserDialog::makeNewFolder(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kChooserMaxName ||
      std::find_if(name.begin(), name.end(), IsSeparator) != name.end()) {
    refuse();
    return;
  }
  const std::string path = Joined(folder_, name);
  VM::QB::FileName folder;
  folder.setFolder(path + "/");
  // The existence check comes first, so nothing is created when the name is taken, also by a file.
  if (Exists(path) || !VM::QB::CreateFolder(folder)) {
    platform::MessageBoxRequest report;
    report.caption = title_;
    report.text = "The folder " + name + " cannot be made" + (Exists(path) ? ": something of that name is there already." : ": " + platform::lastErrorText() + ".");
    platform::showMessageBox(report);
    refuse();
    return;
  }
  naming_ = false;
  relist();
  selectRowNamed(name);
}

bool FileChooserDialog::onEvent(int id, void* data) {
  // The base class handles the event first; the edit is started only after it has dealt with the
  // creation.
  const bool own = VM::PXG::Dialog::onEvent(id, data);
  // The name field takes what is typed from the start.
  if (id == VM::WKA::kEventCreated && form_ != nullptr && !listFocus_) refuse();
  return own;
}

// Turns control events into changes of state. Work that lists again, asks a question or ends the
// dialog is put into the form's afterEvent, so it runs once the control has finished with its
// event.
bool FileChooserDialog::onControlEvent(std::uint32_t controlId, int eventId, void* data) {
  if (data == nullptr || form_ == nullptr) return false;
  switch (controlId) {
    case kListId: {
      if (eventId != VM::PXG::kListMouseButton) return false;
      const auto* event = static_cast<const VM::PXG::ListEvent*>(data);
      const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(event->input);
      const VM::PXG::ListRow* row = list_->row(event->row);
      if (mouse == nullptr || mouse->button != 1 || row == nullptr || event->onHeader != 0) return false;
      if (mouse->action != VM::WKA::kMousePress && mouse->action != VM::WKA::kMouseDoubleClick) return false;
      // A copy, not a reference: the action below runs later and enterFolder replaces entries_
      // while it is using the entry.
      const Entry entry = entries_[static_cast<std::size_t>(row->userData)];
      listFocus_ = true;
      if (name_->editState() != VM::PXG::TextEditControl::kIdle) name_->finishEditing(0, nullptr);
      // In folder mode a folder is a possible answer, so its name goes into the field. In the file
      // modes that would overwrite a file name already typed.
      if (!entry.folder || mode_ == Mode::kFolder) setName(entry.name);
      if (mouse->action == VM::WKA::kMouseDoubleClick) {
        // After the list is through with the click: the listing goes with the folder.
        form_->afterEvent = [this, entry] {
          if (entry.folder) {
            enterFolder(Joined(folder_, entry.name));
            // The click put this folder's name into the field; left there, it would be looked for
            // inside the folder itself.
            if (mode_ == Mode::kFolder) setName("");
          } else {
            accept();
          }
        };
      }
      return true;
    }
    case kNameId: {
      if (eventId == VM::PXG::kEventTextEditStarted) {
        listFocus_ = false;
        return true;
      }
      if (eventId != VM::PXG::kEventTextCommitted) return false;
      const auto* report = static_cast<const VM::PXG::TextEditReport*>(data);
      const auto* key = static_cast<const VM::WKA::KeyDownEvent*>(report->eventData);
      // An edit also commits for other reasons, such as the finishEditing call after a click in
      // the list. Only a commit made by Enter may accept.
      if (report->eventId == VM::WKA::kEventKeyDown && key != nullptr && (key->code & 0xFFFF) == VM::WKA::KeyCode::kEnter)
        form_->afterEvent = [this] { accept(); };
      return true;
    }
    case kTypeId: {
      const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
      if (eventId != VM::PXG::kEventSwitch || report->eventId != VM::PXG::kEventMenuChoice) return false;
      // The menu reports the 0-based item, so item 1 becomes entry 2.
      filterIndex_ = static_cast<int>(report->value) + 1;
      relist();
      return true;
    }
    default:
      break;
  }
  // The switches act when released over themselves.
  if (eventId != VM::PXG::kEventSwitch) return false;
  const auto* report = static_cast<const VM::PXG::SwitchReport*>(data);
  const auto* mouse = static_cast<const VM::PXG::MouseEventRecord*>(report->eventRecord);
  VM::PXG::Control* control = form_->getControl(controlId);
  // A press, or a release outside the switch, is taken as handled but does nothing, so the user
  // can still slide off a switch to call it off.
  if (control == nullptr || mouse == nullptr || mouse->action != VM::WKA::kMouseRelease ||
      !control->rect().Contains(TPoint(mouse->x, mouse->y))) {
    return true;
  }
  switch (controlId) {
    case kParentId: form_->afterEvent = [this] { enterFolder(ParentOf(folder_)); }; break;
    case kNewFolderId:
      form_->afterEvent = [this] {
        // The text is set before refuse so that all of it is selected and typing replaces it. From
        // then on Enter makes a folder instead of looking for one, until the folder is made or
        // another is entered.
        setName("New Folder");
        refuse();
        naming_ = true;
      };
      break;
    case kOkId: form_->afterEvent = [this] { accept(); }; break;
    // choice_ stays empty, which the choosers pass on as a cancel.
    case kCancelId: form_->afterEvent = [this] { end(); }; break;
    default: break;
  }
  return true;
}

// Remembers the constructing thread; requests from others are turned away, so construct it on the
// thread that runs the windows.
DialogFileChooser::DialogFileChooser(VM::PXG::ResourceProvider* provider)
    : provider_(provider), guiThread_(std::this_thread::get_id()) {}

// Each request gets a dialog of its own, so no folder or filter carries over from the last one. A
// failed build or run gives the same empty result as a cancel.
std::optional<platform::FileChoice> DialogFileChooser::chooseFile(Mode mode, const platform::FileChooserRequest& request) {
  if (std::this_thread::get_id() != guiThread_) return std::nullopt;
  FileChooserDialog dialog(provider_ != nullptr ? provider_ : RunningAppResources(), mode);
  if (!dialog.build(request) || !dialog.run(ModalDialogOwner())) return std::nullopt;
  return dialog.choice();
}

std::optional<platform::FileChoice> DialogFileChooser::chooseOpenFile(const platform::FileChooserRequest& request) {
  return chooseFile(Mode::kOpen, request);
}

std::optional<platform::FileChoice> DialogFileChooser::chooseSaveFile(const platform::FileChooserRequest& request) {
  return chooseFile(Mode::kSave, request);
}

std::optional<std::string> DialogFileChooser::chooseFolder(const platform::FolderChooserRequest& request) {
  if (std::this_thread::get_id() != guiThread_) return std::nullopt;
  FileChooserDialog dialog(provider_ != nullptr ? provider_ : RunningAppResources(), Mode::kFolder);
  if (!dialog.build(request) || !dialog.run(ModalDialogOwner()) || !dialog.choice()) return std::nullopt;
  return dialog.choice()->path;
}

void InstallWindowDialogs() {
  static bool installed = false;
  // The flag is still unset when this returns for want of a backend or resources, so a later call
  // can install them.
  if (installed || platform::windowBackend().headless() || RunningAppResources() == nullptr) return;
  installed = true;
  // Static because only their addresses are registered and they must outlive this call. The null
  // provider makes the chooser look up the running application's resources at each request.
  static DialogMessageBoxSink sink(nullptr);
  static DialogFileChooser chooser(nullptr);
  platform::setMessageBoxSink(&sink);
  platform::SetFileChooser(&chooser);
}

}  // namespace app
