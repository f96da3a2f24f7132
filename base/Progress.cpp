// Progress displays and the mapping of nested percent ranges onto one display.
#include "base/Progress.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Carries a worker's percent to a display that is either its own or lent by a parent. A lent
// display takes precedence, and the worker then fills only its from-to part of it; nested workers
// get parts of that part, so they all move one display. StartProgress creates an own display only
// while none is lent, so a worker should be attached before it starts.
int ClampToInt(double v) {
  // NaN passes neither limit test, and converting it to int is undefined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);  // truncates toward zero
}

int ClampToInt(std::int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// percent x parent range / 100 + parent from, as the integers of the display scale.
int MapPercent(int percent, int range, int from) {
  // Multiplied in 64 bits, as two large ints would overflow. 50 percent of a range of 40 from 20
  // gives 50 * 40 / 100 + 20 = 40.
  return ClampToInt(static_cast<std::int64_t>(percent) * range / 100 + from);
}

}  // namespace

TProgress::TProgress(const TStr& title, const TStr& text, int minimum, int maximum, int flag)
    : mMinimum(minimum), mMaximum(maximum) {
  (void)title;
  (void)text;
  (void)flag;
}

void TProgress::SetValue(int value) {
  if (value == mValue) return;
  mValue = value;
}

void TProgress::Step() {
  // INT_MAX is tested first because adding 1 to it would overflow. With limits 0 and 100, a step
  // from 100 reaches 101 and wraps to 0.
  int next = mValue == INT_MAX ? mMinimum : mValue + 1;
  if (next > mMaximum) next = mMinimum;
  SetValue(next);
}

IProgress* CreateProgress(TStr title, TStr text, int minimum, int maximum, int flag) {
  return new TProgress(title, text, minimum, maximum, flag);
}

TProgressWorker::~TProgressWorker() { EndProgress(); }

void TProgressWorker::StartProgress() {
  if (mSuppressed || mpParentProgress) return;
  // A second start replaces the own display, which would otherwise leak.
  EndProgress();
  mpOwnProgress = CreateProgress(TStr(mTitle), TStr(), 0, 100, 1);
}

void TProgressWorker::EndProgress() {
  if (mpOwnProgress) {
    IProgress* own = mpOwnProgress;
    // Both pointers are cleared before the display is destroyed, so the worker never holds a dead
    // one.
    mpOwnProgress = nullptr;
    if (mpParentProgress == own) mpParentProgress = nullptr;
    static_cast<IBase*>(own)->Destroy();
  }
}

void TProgressWorker::SetProgress(float percent) {
  if (mSuppressed) return;
  mLastPercent = ClampToInt(static_cast<double>(percent));
  if (mpParentProgress) {
    const double factor = static_cast<double>(0.01f);
    mpParentProgress->SetValue(
        ClampToInt(static_cast<double>(percent) * factor * mRange + mFrom));
  } else if (mpOwnProgress) {
    mpOwnProgress->SetValue(mLastPercent);
  }
}

void TProgressWorker::SetParent(IProgress* display, int from, int to) {
  // Reporting into another display ends the own one (a worker never reports into itself).
  if (display && display != mpOwnProgress) EndProgress();
  mpParentProgress = display;
  mFrom = from;
  mTo = to;
  mRange = ClampToInt(static_cast<std::int64_t>(to) - from);
}

void TProgressWorker::SetParentFromRecord(const ProgressAttachment* record) {
  if (!record) return;
  SetParent(record->mpProgress, record->mFrom, record->mTo);
}

void TProgressWorker::MapInto(IProgressWorker* sub, int from, int to) const {
  // Mapping a worker into itself would overwrite the range it reports through.
  if (sub == static_cast<const IProgressWorker*>(this)) return;
  if (mpParentProgress) {
    // A worker at 20 to 60 that hands out 50 to 100 gives the sub-worker 40 to 60.
    sub->SetParent(mpParentProgress, MapPercent(from, mRange, mFrom),
                   MapPercent(to, mRange, mFrom));
  } else if (mpOwnProgress) {
    // The own display runs from 0 to 100, so percents fit unchanged.
    sub->SetParent(mpOwnProgress, from, to);
  }
}

void TProgressWorker::AttachTo(TProgressWorker* parent, int from, int to) {
  // The flag tested is that of the worker being attached; in AttachSub it is the parent's.
  if (!parent || mSuppressed) return;
  parent->MapInto(this, from, to);
}

void TProgressWorker::AttachSub(IProgressWorker* sub, int from, int to) {
  if (!sub || mSuppressed) return;
  MapInto(sub, from, to);
}

void TProgressWorker::Finish() {
  EndProgress();
  // The lent display belongs to someone else, so it is let go, not destroyed.
  mpParentProgress = nullptr;
}

// Takes effect at the next StartProgress; a display already open keeps its title.
void TProgressWorker::SetTitle(const std::string& title) { mTitle = TStr::FromStd(title); }

void TProgressWorker::SetTitle(TStr title) { mTitle = title; }
