// Message ids of the file stream's and the file-name object's errors. They travel in a
// TMessageError, so a caller tells one error from another by its id, never by its text.
#pragma once

// "Can not open file for reading !"
inline constexpr unsigned kMessageCannotOpenForReading = 21000;
// "Can not open file for writing !"
inline constexpr unsigned kMessageCannotOpenForWriting = 21001;
// "The file does not exist."
inline constexpr unsigned kMessageFileMissing = 21002;
// "File is Read-Only."
inline constexpr unsigned kMessageFileReadOnly = 21003;
// "Error occured during rename."
inline constexpr unsigned kMessageRenameFailed = 21004;
// The system's text of a refused delete ($1).
inline constexpr unsigned kMessageDeleteRefused = 21005;
