// The browser's favourite folders, stored in the settings under numbered keys with a change
// counter, the favourites menu, and the current paths each page keeps across runs.
#include <algorithm>
#include <cstdio>

#include "app/browser/BrowserForm.h"
#include "pxg/ButtonMenu.h"
#include "pxg/PopupMenu.h"
#include "qb/FileSystem.h"
#include "qb/SettingFunctions.h"
#include "qb/Settings.h"

namespace app {

using VM::PXG::TreeItem;

namespace {

// Keeps three views of the favourites in step: the list shared by the browsers, the numbered
// settings and the menu text. A save raises a counter in the settings, and a browser that finds
// the counter changed when its menu opens reads the list again. In the menu, entry 0 is the disks
// page and entries 1 to n are the favourites, followed by a separator and the commands; the vector
// counts from 0, so indices shift by one between the two. The menu must be rebuilt before a choice
// is handled, because the choice is compared with the indices the rebuild recorded.
constexpr const char* kMagicKey = "Browser Favorites Magic";
constexpr const char* kCountKey = "Browser Num Favorites";

// A numbered key, formatted as the settings name it is.
TStr NumberedKey(const char* format, int n) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, n);
  return TStr(buffer);
}

void DeleteSetting(const TStr& name) {
  // Without a settings object there is nothing to delete, and the call does nothing.
  if (VM::QB::gSettings != nullptr) VM::QB::gSettings->deleteValue(name.ToStd().c_str(), VM::QB::kWriteUser);
}

// A stored path in the settings: the tree's separators become line feeds, and back.
std::string StoredPath(std::string path) {
  std::replace(path.begin(), path.end(), BrowserTreeControl::kPathSeparator, '\n');
  return path;
}

std::string TreePath(std::string path) {
  std::replace(path.begin(), path.end(), '\n', BrowserTreeControl::kPathSeparator);
  return path;
}

// An empty path counts as missing without a look at the disk.
bool FolderThere(const std::string& path) { return !path.empty() && VM::QB::FolderExists(VM::QB::FileName(path)); }

// The favourite goes from the vector; browsers showing its page keep a history of their own.
void EraseFavorite(std::vector<std::unique_ptr<BrowserFavorite>>& favorites, size_t index) {
  // The address passed here points into the favourite, so browsers must let go of it before the
  // erase destroys the object.
  BrowserForm::ForgetHistory(&favorites[index]->history);
  favorites.erase(favorites.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

// Rewrites the whole stored list under a new counter value. The old numbered keys are deleted
// first: when three favourites shrink to two, the keys of number 3 would otherwise stay behind.
void BrowserForm::SaveBrowserFavorites() {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr) return;
  // The counter wraps at 32 bits; -1 stays free (it becomes 0).
  const int64_t next = static_cast<int64_t>(ReadSettingInt(TStr(kMagicKey), 0)) + 1;
  // The sum is made in 64 bits and then cut to 32, which avoids signed overflow: 2147483647 is
  // followed by -2147483648.
  auto magic = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(next)));
  if (magic == -1) magic = 0;
  WriteSettingInt(TStr(kMagicKey), magic);
  // Noting the new value here keeps this browser from taking its own save for a change and loading
  // the list again.
  mFavoritesMagic = magic;
  // The old count tells how many keys to delete, so it is read before the new count replaces it.
  const int32_t stored = ReadSettingInt(TStr(kCountKey), 0);
  for (int32_t i = 1; i <= stored; ++i) {
    DeleteSetting(NumberedKey("Browser Favorite %d Path", i));
    DeleteSetting(NumberedKey("Browser Favorite %d Label", i));
  }
  WriteSettingInt(TStr(kCountKey), static_cast<int32_t>(shared->favorites.size()));
  for (size_t i = 0; i < shared->favorites.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    WriteSettingString(NumberedKey("Browser Favorite %d Path", n), TStr::FromStd(shared->favorites[i]->path));
    WriteSettingString(NumberedKey("Browser Favorite %d Label", n), TStr::FromStd(shared->favorites[i]->label));
  }
}

bool BrowserForm::reloadFavorites() { return loadFavorites(false); }

// Replaces the shared list with the stored one and returns true if it did so. When the counter
// equals the one last seen, the list stays as it is unless always is set.
bool BrowserForm::loadFavorites(bool always) {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr) return false;
  const int32_t magic = ReadSettingInt(TStr(kMagicKey), 0);
  if (magic == mFavoritesMagic && !always) return false;
  mFavoritesMagic = magic;
  while (!shared->favorites.empty()) EraseFavorite(shared->favorites, shared->favorites.size() - 1);
  const int32_t count = ReadSettingInt(TStr(kCountKey), 0);
  for (int32_t d = 1; d <= count; ++d) {
    std::string path = ReadSettingString(NumberedKey("Browser Favorite %d Path", d), TStr("")).ToStd();
    // An entry without a path or a label is skipped and the later ones move up: with number 2
    // incomplete, stored numbers 1 and 3 become vector positions 0 and 1.
    if (path.empty()) continue;
    std::string label = ReadSettingString(NumberedKey("Browser Favorite %d Label", d), TStr("")).ToStd();
    if (label.empty()) continue;
    auto favorite = std::make_unique<BrowserFavorite>();
    favorite->path = std::move(path);
    favorite->label = std::move(label);
    // The page reopens where it was left.
    const std::string current = ReadSettingString(NumberedKey("Browser Current Favorite %d Path", d), TStr("")).ToStd();
    // The stored path has line feeds between its parts, so it is turned back into the tree's form
    // before it enters the history.
    if (!current.empty()) BrowserTreeControl::AppendHistoryPath(favorite->history, TreePath(current));
    shared->favorites.push_back(std::move(favorite));
  }
  return true;
}

// Builds the comma-separated menu text and records the index of each command in step with it. With
// two favourites and both commands, the disks are 0, the favourites 1 and 2, the separator 3, Add
// 4 and Remove 5; without Add, Remove moves to 4. A null removeLabel leaves the Remove entry out.
void BrowserForm::rebuildFavoritesMenu(bool canAdd, const std::string* removeLabel) {
  BrowserShared* shared = GetBrowserShared();
  std::string text = "Disks";
  if (shared != nullptr) {
    auto& favorites = shared->favorites;
    for (size_t i = 0; i < favorites.size();) {
      if (!FolderThere(favorites[i]->path)) {
        // A favourite whose folder is gone leaves the shared list, but not the settings, which
        // change at the next save. The index stays put because the next favourite has moved into
        // its place.
        EraseFavorite(favorites, i);
        continue;
      }
      text += "," + favorites[i]->label;
      ++i;
    }
  }
  const auto n = static_cast<int32_t>(shared != nullptr ? shared->favorites.size() : 0);
  // -1 marks a command that the menu does not offer this time.
  mAddIndex = mRemoveIndex = -1;
  if (!canAdd && removeLabel == nullptr) {
    mSeparatorIndex = -1;
  } else {
    mSeparatorIndex = n + 1;
    text += ",-";
    int32_t next = n + 2;
    if (canAdd) {
      mAddIndex = next++;
      text += ",Add to Favorites";
    }
    if (removeLabel != nullptr) {
      mRemoveIndex = next;
      text += ",Remove Favorite " + *removeLabel;
    }
  }
  if (mFavoritesMenu != nullptr) {
    const uint32_t value = mFavoritesMenu->value();
    mFavoritesMenu->setItems(text);
    // The caption keeps showing the page on show.
    mFavoritesMenu->selectItem(static_cast<int32_t>(value));
  }
}

// Handles two moments of the menu: just before it opens, when its text is brought up to date, and
// after a choice. Returns true if the event was dealt with.
bool BrowserForm::onFavoritesMenuEvent(int eventId) {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr || mFavoritesMenu == nullptr) return false;
  if (eventId == VM::PXG::kEventMenuClosed) {
    // The menu is pressed and about to open.
    if (!reloadFavorites()) {
      const BrowserItem* record = BrowserTreeControl::ItemOf(selectedItem());
      // The range test depends on the order of the kind constants: the kinds between the two named
      // ones count as folders that can be added.
      const bool canAdd = record != nullptr && record->kind() >= kKindFolder && record->kind() <= kKindCdDisk;
      const std::string* removeLabel = nullptr;
      // mFavoriteIndex counts from 1, with 0 for the disks, so Remove is offered just when a
      // favourite is on show and its folder still exists.
      if (mPage == kPageDisks && mFavoriteIndex >= 1 && mFavoriteIndex <= static_cast<int32_t>(shared->favorites.size())) {
        const BrowserFavorite& favorite = *shared->favorites[static_cast<size_t>(mFavoriteIndex - 1)];
        if (FolderThere(favorite.path)) removeLabel = &favorite.label;
      }
      // The label is copied before the rebuild may drop favourites.
      const std::string label = removeLabel != nullptr ? *removeLabel : std::string();
      rebuildFavoritesMenu(canAdd, removeLabel != nullptr ? &label : nullptr);
    } else {
      // The list has just been replaced, so the favourite on show may have another index or be
      // gone; the menu opens without Add and Remove.
      rebuildFavoritesMenu(false, nullptr);
    }
    return true;
  }
  if (eventId != VM::PXG::kEventSwitch) return false;
  const auto value = static_cast<int32_t>(mFavoritesMenu->value());
  const auto n = static_cast<int32_t>(shared->favorites.size());
  // Value 0 is the disks and 1 to n are the favourites. Both go to the same page, so the page
  // number alone does not tell them apart.
  if (value <= n) {
    switchPage(kPageDisks, true);
    return true;
  }
  if (mSeparatorIndex == -1 || value == n + 1) return false;
  if (value == mAddIndex) {
    addFavorite();
    return true;
  }
  if (value == mRemoveIndex) {
    removeFavorite();
    return true;
  }
  return false;
}

void BrowserForm::addFavorite() {
  BrowserShared* shared = GetBrowserShared();
  TreeItem* item = selectedItem();
  const BrowserItem* record = BrowserTreeControl::ItemOf(item);
  if (shared != nullptr && record != nullptr && record->kind() >= kKindFolder && record->kind() <= kKindCdDisk) {
    const std::string path = GetItemPath(record);
    if (!path.empty()) {
      auto favorite = std::make_unique<BrowserFavorite>();
      favorite->path = path;
      favorite->label = item->name;
      // A comma separates entries in the menu text, so one inside a label would split it in two
      // and shift the indices after it.
      std::replace(favorite->label.begin(), favorite->label.end(), ',', ' ');
      shared->favorites.push_back(std::move(favorite));
      SaveBrowserFavorites();
    }
  }
  // The choice left the menu on the Add entry; this puts it back on the page that is on show, also
  // when nothing was added.
  if (mFavoritesMenu != nullptr) mFavoritesMenu->selectItem(mFavoriteIndex);
}

void BrowserForm::removeFavorite() {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr) return;
  // Index 0 is the disks page and removes nothing.
  if (mFavoriteIndex >= 1 && mFavoriteIndex <= static_cast<int32_t>(shared->favorites.size()))
    EraseFavorite(shared->favorites, static_cast<size_t>(mFavoriteIndex - 1));
  if (mFavoritesMenu != nullptr) mFavoritesMenu->selectItem(0);
  SaveBrowserFavorites();
  switchPage(kPageDisks, true);
}

void BrowserForm::showFavorite() {
  BrowserFavorite* favorite = shownFavorite();
  if (favorite == nullptr || mTree == nullptr || !FolderThere(favorite->path)) return;
  BrowserItem* record = nullptr;
  TreeItem* node = mTree->AddBrowserNode(nullptr, favorite->label, &record);
  std::string object = favorite->path;
  // Folder paths made by GetItemPath end in a separator, which is dropped here: "/home/a/" becomes
  // "/home/a".
  if (!object.empty()) object.pop_back();
  // The node shows the label, but its record holds the full path, so GetItemPath can build the
  // paths of the entries below it.
  record->SetText(kKindFolder, TStr::FromStd(object));
  node->closedFrame = 5;
  node->openFrame = 6;
  addFolderItems(favorite->path, node, kKindFolder, false);
  node->expanded = true;
}

// Stores where each page was left, but just for pages whose history this browser owns, so that
// several open browsers do not overwrite one another's paths.
void BrowserForm::saveCurrentPaths() {
  BrowserShared* shared = GetBrowserShared();
  if (shared == nullptr) return;
  auto store = [](const BrowserHistory& history, const TStr& key) {
    // A history without a current entry writes nothing, and the path stored earlier remains.
    if (history.entries.empty() || history.current == history.entries.end()) return;
    WriteSettingString(key, TStr::FromStd(StoredPath(*history.current)));
  };
  if (shared->disksOwner == this) store(mHistories[kHistoryDisks], TStr("Browser Current Files Path"));
  if (shared->instrumentsOwner == this) store(mHistories[kHistoryInstruments], TStr("Browser Current Intruments Path"));
  if (shared->macrosOwner == this) store(mHistories[kHistoryMacros], TStr("Browser Current Macros Path"));
  for (size_t i = 0; i < shared->favorites.size(); ++i)
    if (shared->favorites[i]->owner == this)
      store(shared->favorites[i]->history, NumberedKey("Browser Current Favorite %d Path", static_cast<int>(i + 1)));
}

}  // namespace app
