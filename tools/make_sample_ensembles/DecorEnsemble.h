// The panel decoration ensemble: macro frames in their three styles, pictures, a mouse-pad
// Multi Picture that plays a sine, and texts.
#pragma once

#include <string>

class TEnsemble;
class TSModul;

namespace app {

// The entry of the ensemble list (SampleEnsembleKinds) that BuildDecorEnsemble makes.
constexpr int kDecorEnsembleType = 33;

// The Multi Picture's X output sets the sine's pitch from kDecorLowPitch (220 Hz) to
// kDecorHighPitch (880 Hz), in semitones with 69 = 440 Hz.
constexpr float kDecorLowPitch = 57.0f;
constexpr float kDecorHighPitch = 81.0f;
constexpr int kDecorPictureFrames = 4;
constexpr int kDecorFrameSide = 32;

// Writes the pictures into the folder: decor-frames.tga (kDecorPictureFrames frames of
// kDecorFrameSide pixels stacked top to bottom) and decor-back.tga (the title-bar macro's
// background).
void WriteDecorPictures(const std::string& folder);

// One instrument "Decor" of one voice: macros "Engraved", "Plain" and "Title" (styles 0, 0x10000
// and 0x20000, each holding a fader; the title-bar one over decor-back.tga), a Picture "Still"
// and a Multi Picture "Pad" on decor-frames.tga, the pad's MX on the pitch of a Sine played by
// Audio Out 1 and 2, a Text "Caption" and a Multi Text "Choices" of three texts picked by the
// fader "Choice" (0 to 2). The pictures come from `folder`.
TSModul* BuildDecorEnsemble(TEnsemble& ensemble, const std::string& folder);

}  // namespace app
