// The sample analysis and its "Anal" chunk.
#include "audiofiles/AudioAnalysis.h"

#include <cstring>

#include "audiofiles/AudioFile.h"
#include "audiofiles/FileChunk.h"
#include "base/MessageError.h"

namespace {
// Builds, checks and stores a table of positions in a sound. Analyse sizes the table through
// SetFormat, which puts the hop in the sample-rate field, then walks the sound from mark to mark
// and closes the table with the frame count. The marks are int32 values kept in the 4-byte slots
// of a float buffer, so the inherited buffer record carries them unchanged. The lookups pass the
// table to the sample kernel through MarkTableOf, and the chunk class reads the table, writes it
// or hands it to an audio file.
constexpr int32_t kMinAnalysisRate = 200;  // below it the 5 ms hop is no frame
}

int32_t AnalysisHop(int32_t rate) { return static_cast<int32_t>(static_cast<float>(rate) * 0.005f); }
int32_t AnalysisSpan(int32_t rate) { return static_cast<int32_t>(static_cast<float>(rate) * 0.03f); }

TAudioAnalysis::TAudioAnalysis() : TAudioBuf(1, 0, 32, 1, 0, 0, 0) {}

int32_t* TAudioAnalysis::GetMarks() { return mpData[0] ? static_cast<int32_t*>(GetSamplePtr(0, 0)) : nullptr; }

void TAudioAnalysis::Analyse(IAudioBuf* source) {
  if (source == nullptr || !source->IsFloat() || source->GetBitsPerSample() != 32)
    throw TMessageError(kMessageUnsupportedFormat, "(analysis source)");
  const int32_t rate = source->GetSampleRate();
  if (rate < kMinAnalysisRate) throw TMessageError(kMessageUnsupportedFormat, "(analysis source)");
  const int32_t n = source->GetNumFrames();
  const int32_t w = AnalysisHop(rate), s = AnalysisSpan(rate);
  // One entry per started hop block plus the closing one: 1000 frames at hop 220 give 1219 / 220 +
  // 1 = 6, and an empty sound gives 1.
  const int32_t m = (n + w - 1) / w + 1;
  SetFormat(1, 0, 32, 1, w, m, 0);
  int32_t* marks = GetMarks();
  // Channel 0 of the source, frame by frame (interleaved sources step over the other channel).
  const int stride = source->IsInterleaved() ? source->GetNumChannels() : 1;
  const float* x = n > 0 ? static_cast<const float*>(source->GetSamplePtr(0, 0)) : nullptr;
  auto at = [&](int64_t i) { return i < n ? x[i * stride] : 0.0f; };
  SetTitle("Analysing Your Sound..");
  StartProgress();
  int32_t ref = 0, last = 0, k = 0, i = w;
  while (i < n) {
    SetProgress(static_cast<float>(static_cast<int64_t>(i) * 100 / n));
    // The search starts one hop after ref. When no correlation is positive, as in silence, best
    // stays at i, and the strict comparison below keeps the earliest of equal peaks.
    int32_t best = i;
    double max = 0.0;
    for (int32_t c = i; c < ref + s; ++c) {
      double corr = 0.0;
      for (int32_t j = 0; j < w; ++j) corr += static_cast<double>(at(ref + j)) * at(static_cast<int64_t>(c) + j);
      if (corr > max) {
        max = corr;
        best = c;
      }
    }
    while (k < best / w) marks[k++] = last;
    // The new mark waits in last until the next one is known, since the blocks up to there repeat
    // it: marks 400 apart at hop 220 give 0, 400, 400, 800, 800.
    last = ref = best;
    i = best + w;
  }
  while (static_cast<int64_t>(k) * w < n) marks[k++] = last;
  marks[k] = n;
  EndProgress();
}

sample::MarkTable MarkTableOf(IAudioAnalysis* analysis) {
  sample::MarkTable t;
  if (analysis == nullptr) return t;
  t.marks = analysis->GetMarks();
  t.count = t.marks != nullptr ? analysis->GetNumFrames() : 0;
  t.hop = analysis->GetHop();
  return t;
}

int32_t TAudioAnalysis::FindMark(int32_t& p) { return sample::MarkOfPosition(MarkTableOf(this), p); }

int32_t TAudioAnalysis::GetPeriod(int32_t& p, float& d) { return sample::MarkAlignedChunk(MarkTableOf(this), p, d); }

bool TAudioAnalysis::FitsSource(int32_t n) const {
  if (mNumChannels != 1 || mBitsPerSample != 32 || !mIsFloat || mInterleaved || mSampleRate < 1 || n < 0) return false;
  const int64_t w = mSampleRate;
  // This also ensures at least one entry, so the loop and the last-entry test below have a table
  // to read.
  if (mNumFrames != (n + w - 1) / w + 1) return false;
  const int32_t* marks = static_cast<const int32_t*>(GetSamplePtr(0, 0));
  int32_t previous = 0;
  for (int32_t k = 0; k < mNumFrames; ++k) {
    if (marks[k] < previous || marks[k] > n) return false;
    previous = marks[k];
  }
  return marks[mNumFrames - 1] == n;
}

IAudioAnalysis* CreateAudioAnalysis(IAudioBuf* source, IProgressWorker* parent) {
  auto* analysis = new TAudioAnalysis();
  // Frees the analysis if Analyse throws, until Detach passes it to the caller.
  EPtr<IAudioAnalysis> owner(analysis);
  if (auto* worker = dynamic_cast<TProgressWorker*>(parent)) analysis->AttachTo(worker, 0, 100);
  analysis->Analyse(source);
  analysis->Finish();
  return owner.Detach();
}

IAudioAnalysis* CreateEmptyAudioAnalysis() { return new TAudioAnalysis(); }

// ---- "Anal" ----

TAnalysisChunk::TAnalysisChunk() = default;

TAnalysisChunk::TAnalysisChunk(IAudioAnalysis* analysis) : mpAnalysis(analysis) {
  mSize = analysis->GetStreamSize();
}

TAnalysisChunk::~TAnalysisChunk() {
  if (mpOwned != nullptr) mpOwned->Destroy();
}

TFile& TAnalysisChunk::ReadBody(TFile& file) {
  mpAnalysis = nullptr;
  EPtr<IAudioAnalysis> analysis(CreateEmptyAudioAnalysis());
  analysis->DisableProgress();
  try {
    analysis->ReadFromStream(file, 0);
  } catch (const TMessageError&) {
    Corrupt(file);
  }
  if (file.tell() > mBodyStart + mSize) Corrupt(file);
  // The old analysis goes only once the new one has been read.
  if (mpOwned != nullptr) mpOwned->Destroy();
  mpOwned = analysis.Detach();
  mpAnalysis = mpOwned;
  return file;
}

TFile& TAnalysisChunk::WriteBody(TFile& file) {
  if (mpAnalysis != nullptr) mpAnalysis->WriteToStream(file);
  return file;
}

void TAnalysisChunk::ApplyTo(TChunkedAudioFile& audioFile) {
  if (mpAnalysis == nullptr || audioFile.GetAnalysis() != nullptr) return;
  // The file takes over an analysis it read; it is checked against the frames once every
  // chunk is applied.
  if (mpOwned == mpAnalysis) {
    audioFile.AdoptAnalysis(mpOwned);
    // Keeps the destructor from destroying what the file now holds; mpAnalysis still points to it
    // for the attach below.
    mpOwned = nullptr;
  }
  audioFile.AttachAnalysis(mpAnalysis);
}
