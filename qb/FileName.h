// The general library's path value: full path split into drive, directory, name and extension.
//
// Paths read from files or typed by a user may use "\" or "/" and carry a drive ("C:") or a UNC
// root ("\\server\share"), since files made on Windows hold such names. Parsing unifies every
// separator to "/", so the names the program makes use "/". Only the full path is stored as
// truth: every setter composes a new full path and splits it again.
#pragma once

#include <cstdint>
#include <string>

namespace VM::QB {

struct FileType;
using FileTypeHandle = FileType*;

// The separator of the paths the program makes.
inline constexpr char kPathSeparator = '/';

// True for both separators that paths may carry.
inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

class FileName {
 public:
  // What a path denotes.
  enum Kind : int32_t {
    kUndecided = 0,  // fresh or cleared object, empty path
    kFile = 1,
    kFolder = 2,     // the path ends with the separator once parsed
    kVolume = 3,     // a drive with its colon, or a UNC root
  };

  // Paths of this many characters or more are refused (the object is left empty).
  static constexpr size_t kMaxPathLength = 10000;
  // Name and extension are cut to this many characters (the directory is kept whole).
  static constexpr size_t kMaxPartLength = 255;

  FileName();
  FileName(const std::string& path);  // NOLINT: implicit like the path text it holds
  FileName(const char* path);         // NOLINT
  FileName(const FileName& other);
  FileName& operator=(const FileName& other);
  ~FileName() = default;

  // Empties all parts; type and kind become 0.
  void clear();
  // Stores the path and splits it; false only for a path that is too long.
  bool setPath(const std::string& path);
  // Stores the path and splits it; false when the parts do not fit the kind.
  bool setPathChecked(const std::string& path);
  // Stores the type handle; true when it differs from the previous one.
  bool setType(FileTypeHandle type);

  // The folder with its trailing separator (drive + directory).
  std::string getFolderPath() const;
  void setFolder(const std::string& folder);
  void setDrive(const std::string& drive);
  void setDirectory(const std::string& directory);
  // Name and extension together; the kind becomes file.
  void setFileName(const std::string& fileName);
  void setBaseName(const std::string& base);
  void setExtension(const std::string& ext, bool hasDot);
  // Replaces the extension by the first extension of the type; true when there was none before.
  bool setExtensionFromType();
  // One folder name of the directory, walking backwards (fromEnd) or forwards; answers the
  // position for the next call or -1.
  int getFolderPart(int pos, std::string& out, bool fromEnd) const;
  // Recognises an existing file's type from its extension (file-type registry); true when the
  // type changed.
  bool detectType();

  // Byte-exact comparison of the full paths.
  bool operator==(const FileName& other) const { return mPath == other.mPath; }
  bool operator!=(const FileName& other) const { return !(*this == other); }

  // Splits mPath into the four parts (see the class comment); with skipCheck false, answers
  // whether the parts fit the kind.
  bool parse(bool skipCheck);

  const std::string& path() const { return mPath; }
  const std::string& drive() const { return mDrive; }
  const std::string& directory() const { return mDirectory; }
  const std::string& name() const { return mName; }
  const std::string& extension() const { return mExtension; }
  FileTypeHandle type() const { return mType; }
  Kind kind() const { return static_cast<Kind>(mKind); }
  bool isFile() const { return mKind == kFile; }
  bool isFolder() const { return mKind == kFolder; }
  bool isVolume() const { return mKind == kVolume; }

  std::string mPath;       // full path as composed or given
  std::string mDrive;      // "C:" or a UNC root without trailing separator; empty when none
  std::string mDirectory;  // after the drive up to and including the last separator
  std::string mName;       // name without its extension
  std::string mExtension;  // extension with its leading dot; empty when none
  FileTypeHandle mType = nullptr;  // registered file type; null stands for "Unknown"
  int32_t mKind = kUndecided;      // a Kind value
};

// Every "\" becomes "/"; a non-empty text of kind folder gets a trailing "/".
std::string NormalizeSeparators(const std::string& s, int32_t kind);

// For a path beginning with two separators: the root (two separators, server, separator, share)
// as written, and the index behind it. Answers the root's length.
size_t SplitUncRoot(const std::string& path, std::string& root);

}  // namespace VM::QB
