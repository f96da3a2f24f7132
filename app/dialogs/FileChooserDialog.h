// The open, save and folder chooser: one form dialog for the three modes. It shows a folder (its
// path in the folder line), the folder's subfolders first and then its files that match the
// patterns of the chosen type entry (without regard to letter case), sorted by name; entries
// whose name begins with a dot are not listed. A click on a file puts its name into the name
// field; a double click or Enter on a folder enters it, and so does a folder path typed into the
// field (absolute, or relative to the folder shown). Open mode answers an existing file only,
// save mode a name in an existing folder (asking before an existing file is replaced), folder
// mode an existing folder, with a switch that makes a new one. A folder that cannot be read
// shows an empty list and the folder line in its disabled look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/MessageBoxDialog.h"
#include "platform/Launch.h"
#include "pxg/Window.h"

namespace VM::PXG {
class ButtonMenuControl;
class LabelControl;
class ListControl;
class ResourceProvider;
class TextEditControl;
}  // namespace VM::PXG

namespace app {

// The longest name of one folder entry and the longest path the chooser answers.
constexpr std::size_t kChooserMaxName = 255;
constexpr std::size_t kChooserMaxPath = 4095;

// The absolute path that `typed` names seen from `folder`: a path starting with a separator
// stands alone; "." and ".." are resolved; "/" and "\" both separate. Without a trailing
// separator; the root stays "/".
std::string ResolveChooserPath(const std::string& folder, const std::string& typed);

class FileChooserDialog : public VM::PXG::Dialog, public VM::PXG::ControlListener {
 public:
  enum class Mode { kOpen, kSave, kFolder };
  // Control ids of the form kFileChooserFormId.
  static constexpr std::uint32_t kFolderLineId = 2, kParentId = 3, kNewFolderId = 4, kListId = 5, kNameLabelId = 6,
                                 kNameId = 7, kTypeLabelId = 8, kTypeId = 9, kOkId = 10, kCancelId = 11;
  // The look of the folder line for a folder that can be read, and for one that cannot.
  static constexpr std::uint32_t kFolderLineColour = 0xFFFFFFFFu, kFolderLineDisabledColour = 0xFFD4D4D4u;

  struct Entry {
    std::string name;
    bool folder = false;
  };

  FileChooserDialog(VM::PXG::ResourceProvider* provider, Mode mode);
  ~FileChooserDialog() override;

  // Loads the form and shows the request's folder; false when the form is not in the resources.
  bool build(const platform::FileChooserRequest& request);
  bool build(const platform::FolderChooserRequest& request);
  // Runs the dialog modally over `owner` until it is answered or cancelled; false when it could
  // not be shown.
  bool run(VM::WKA::WindowBase* owner);

  // The answer: the path and the 1-based type entry in force (folder mode: the folder, entry 0);
  // none after a cancel.
  const std::optional<platform::FileChoice>& choice() const { return choice_; }

  // What the dialog shows.
  const std::string& folder() const { return folder_; }
  bool folderUnreadable() const { return unreadable_; }
  const std::vector<Entry>& entries() const { return entries_; }
  int filterIndex() const { return filterIndex_; }
  std::string nameText() const;
  // The entry of the selected row; none without one.
  const Entry* selectedEntry() const;
  VM::PXG::Form* form() const { return form_; }

  // Shows the folder (an absolute path).
  void enterFolder(const std::string& path);
  // What OK and Enter do.
  void accept();

  bool onEvent(int id, void* data) override;
  bool onControlEvent(std::uint32_t controlId, int eventId, void* data) override;

 private:
  bool load(const std::string& title);
  void relist();
  void setName(const std::string& text);
  // The name field's text selected for typing again: what it holds was refused.
  void refuse();
  void finish(const std::string& path);
  void acceptFolderMode(const std::string& text);
  void makeNewFolder(const std::string& name);
  // The extension a save adds to a name without one: the chosen entry's first plain pattern's.
  std::string extensionToAdd() const;
  void selectRowNamed(const std::string& name);

  VM::PXG::ResourceProvider* provider_;
  Mode mode_;
  std::vector<std::pair<std::string, std::string>> filters_;
  std::string defaultExtension_;
  int filterIndex_ = 0;
  std::string folder_;
  bool unreadable_ = false;
  std::vector<Entry> entries_;      // as listed: folders first, then files, each sorted
  bool listFocus_ = false;          // the user last worked in the list, not in the name field
  bool naming_ = false;             // the name field holds the name of a folder to make
  std::string title_;
  std::optional<platform::FileChoice> choice_;
  KeyForm* form_ = nullptr;         // owned by the manager
  VM::PXG::LabelControl* folderLine_ = nullptr;
  VM::PXG::ListControl* list_ = nullptr;
  VM::PXG::TextEditControl* name_ = nullptr;
  VM::PXG::ButtonMenuControl* type_ = nullptr;
};

// The choosers of a program with windows, over the resource set given (none: the running
// application's, looked up for each request): each request shows the dialog over the innermost
// dialog open, else over the main window. A request from another thread than the one that made
// the chooser, or one the dialog cannot be shown for, answers a cancel.
class DialogFileChooser : public platform::FileChooser {
 public:
  explicit DialogFileChooser(VM::PXG::ResourceProvider* provider);
  std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& request) override;
  std::optional<platform::FileChoice> chooseSaveFile(const platform::FileChooserRequest& request) override;
  std::optional<std::string> chooseFolder(const platform::FolderChooserRequest& request) override;

 private:
  std::optional<platform::FileChoice> chooseFile(FileChooserDialog::Mode mode, const platform::FileChooserRequest& request);
  VM::PXG::ResourceProvider* provider_;
  std::thread::id guiThread_;
};

// Installs the message-box sink and the choosers of a program with windows, over the resource
// set of the running form application; nothing without one or on the headless backend, which
// keep the standard-error sink and the cancelling choosers. Once per process.
void InstallWindowDialogs();

}  // namespace app
