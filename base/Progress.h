// Progress reporting: the display IProgress and the workers that move it over nested ranges.
#pragma once

#include <string>

#include "base/TBase.h"
#include "base/TStr.h"

// A progress display on a scale from a minimum to a maximum.
class IProgress : public virtual IBase {
 public:
  // Moves the display to `value`.
  virtual void SetValue(int value) = 0;
  // A notification with one argument that the display ignores.
  virtual void SetAuxiliary(int value) = 0;
  // Moves one step on, back to the minimum past the maximum.
  virtual void Step() = 0;
};

// The progress display: it keeps its scale and its value and shows no window (it keeps
// neither the title nor the text).
class TProgress : public TBase, public IProgress {
 public:
  TProgress(const TStr& title, const TStr& text, int minimum, int maximum, int flag);

  void SetValue(int value) override;
  void SetAuxiliary(int value) override { (void)value; }
  void Step() override;

  int Value() const { return mValue; }
  int Minimum() const { return mMinimum; }
  int Maximum() const { return mMaximum; }

 private:
  int mMinimum;     // lowest value of the scale
  int mMaximum;     // highest value of the scale
  int mValue = 0;   // the current value
};

// Creates a display with these values; the caller owns it and ends it with IBase::Destroy.
IProgress* CreateProgress(TStr title, TStr text, int minimum, int maximum, int flag);

// A display with the part of its scale that a worker reports into.
struct ProgressAttachment {
  ProgressAttachment(IProgress* progress, int from, int to)
      : mpProgress(progress), mFrom(from), mTo(to) {}
  IProgress* mpProgress;  // the display (not owned)
  int mFrom;              // start of the part
  int mTo;                // end of the part
};

class TProgressWorker;

// The operations by which workers are attached to each other's displays.
class IProgressWorker {
 public:
  virtual ~IProgressWorker() = default;
  // Attaches this worker to the part from..to (in percent) of the parent's range.
  virtual void AttachTo(TProgressWorker* parent, int from, int to) = 0;
  virtual void SetParentFromRecord(const ProgressAttachment* record) = 0;
  // Reports into `display` on the part from..to of its scale (null detaches).
  virtual void SetParent(IProgress* display, int from, int to) = 0;
  // Ends the own display and detaches from the parent display.
  virtual void Finish() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetTitle(TStr title) = 0;
  // Suppressed workers report nothing and attach nothing.
  virtual void DisableProgress() = 0;
  virtual void EnableProgress() = 0;
  // Attaches a sub-worker to the part from..to (in percent) of this worker's range.
  virtual void AttachSub(IProgressWorker* sub, int from, int to) = 0;

  // A C string title (a string literal would otherwise fit both overloads).
  void SetTitle(const char* title) { SetTitle(TStr(title)); }
};

// A worker that either owns a display or reports into a part of another worker's display, so
// that nested operations move one display through nested percent ranges. Used by one thread
// at a time.
class TProgressWorker : public virtual IProgressWorker {
 public:
  TProgressWorker() = default;
  ~TProgressWorker() override;
  TProgressWorker(const TProgressWorker&) = delete;
  TProgressWorker& operator=(const TProgressWorker&) = delete;

  void AttachTo(TProgressWorker* parent, int from, int to) override;
  void SetParentFromRecord(const ProgressAttachment* record) override;
  void SetParent(IProgress* display, int from, int to) override;
  void Finish() override;
  using IProgressWorker::SetTitle;
  void SetTitle(const std::string& title) override;
  void SetTitle(TStr title) override;
  void DisableProgress() override { mSuppressed = 1; }
  void EnableProgress() override { mSuppressed = 0; }
  void AttachSub(IProgressWorker* sub, int from, int to) override;

  // Opens the own display (title, empty text, 0..100), unless suppressed or attached. An own
  // display still open is destroyed first.
  void StartProgress();
  // Destroys the own display, if any.
  void EndProgress();
  // Reports `percent` (0 to 100) of this worker's operation.
  void SetProgress(float percent);

  IProgress* ParentProgress() const { return mpParentProgress; }
  IProgress* OwnProgress() const { return mpOwnProgress; }
  int From() const { return mFrom; }
  int To() const { return mTo; }
  int Range() const { return mRange; }
  int LastPercent() const { return mLastPercent; }
  bool IsProgressSuppressed() const { return mSuppressed != 0; }
  const TStr& Title() const { return mTitle; }

 private:
  // Maps from..to (percent of this worker's range) onto the display this worker reports into
  // and attaches `sub` there.
  void MapInto(IProgressWorker* sub, int from, int to) const;

  IProgress* mpParentProgress = nullptr;  // display reported into when attached (not owned)
  IProgress* mpOwnProgress = nullptr;     // display opened by StartProgress (owned)
  int mFrom = 0;                          // start of this worker's part of the parent scale
  int mTo = 100;                          // end of that part
  int mRange = 100;                       // mTo - mFrom
  int mLastPercent = 0;                   // the last reported percent, truncated
  TStr mTitle;                            // title of the display the worker opens
  int mSuppressed = 0;                    // non-zero: report nothing, attach nothing
};
