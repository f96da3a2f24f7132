// The Player's and the Recorder's boxes in the window run on the headless backend, clicked and
// typed into through their windows, over fixture folders: the Recorder's file commands with
// their messages, the settings dialog's values, the Player's transport and file menu, and the
// Player's file kept in the ensemble file.
#include "app/dialogs/DeckBoxes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <sstream>
#include <vector>

#include "app/dialogs/DialogTestSupport.h"
#include "app/program/Devices.h"
#include "app/shell/MainModule.h"
#include "app/shell/MainModuleTestSupport.h"
#include "app/dialogs/MessageBoxDialog.h"
#include "app/program/ProgramAudio.h"
#include "app/dialogs/RecorderSettings.h"
#include "app/shell/ToolWindows.h"
#include "app/program/WavWriter.h"
#include "app/shell/WindowRun.h"
#include "audiofiles/AudioEngineDecks.h"
#include "control/TQuorbel.h"
#include "engine/EngineTestSupport.h"
#include "engine/TAudioEngine.h"
#include "platform/Launch.h"
#include "platform/MessageBox.h"
#include "pxg/App.h"
#include "pxg/ButtonMenu.h"
#include "pxg/Controls.h"
#include "pxg/Switch.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "qb/SettingFunctions.h"
#include "structure/TEnsemble.h"
#include "structure/files/StructureFiles.h"
#include "wka/Application.h"
#include "wka/CommandLine.h"
#include "platform/JackTestServer.h"
#include "xj/LMAFileDevice.h"
#include "xj/LMAJackDevice.h"
#include "xj/LMATypes.h"

#if QUORBEL_HAVE_JACK
#include "platform/JackTestPeer.h"
#endif

namespace fs = std::filesystem;

namespace {

using platform::MessageAnswer;

// Records every message and answers the questions from a queue (OK when it is empty).
class AnsweringSink : public platform::MessageBoxSink {
 public:
  MessageAnswer show(const platform::MessageBoxRequest& request) override {
    shown.push_back(request.text);
    if (request.buttons == platform::MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::Ok;
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> shown;
  std::deque<MessageAnswer> answers;
};

// Answers every open and save chooser with the path set (none: cancel).
class ScriptedChooser : public platform::FileChooser {
 public:
  std::optional<platform::FileChoice> chooseOpenFile(const platform::FileChooserRequest& r) override { return take(r); }
  std::optional<platform::FileChoice> chooseSaveFile(const platform::FileChooserRequest& r) override { return take(r); }
  std::optional<platform::FileChoice> take(const platform::FileChooserRequest& r) {
    titles.push_back(r.title);
    if (answer.empty()) return std::nullopt;
    return platform::FileChoice{answer, 1};
  }
  std::string answer;
  std::vector<std::string> titles;
};

class DeckBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application = app::test::StartMainModule();
    ASSERT_NE(application, nullptr);
    application->quitRequested = false;
    std::string pattern = (fs::temp_directory_path() / "quorbel-decksXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base = pattern + "/";
    work = Folder("work");
    WriteSettingString(TStr("AudioWorkDir"), TStr::FromStd(work));
    WriteSettingString(TStr("PlayDeckDirectory"), TStr::FromStd(work));
    previousChooser = platform::SetFileChooser(&chooser);
  }
  void TearDown() override {
    sink.reset();
    window.reset();
    app::StopRootAudio();
    WriteSettingString(TStr("AudioWorkDir"), TStr(""));
    WriteSettingString(TStr("PlayDeckDirectory"), TStr(""));
    app::TheMainModule().exit(true);
    platform::SetFileChooser(previousChooser);
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  std::string Folder(const std::string& name) {
    const std::string f = base + name + "/";
    fs::create_directories(f);
    return f;
  }
  // An ensemble of Audio In to Audio Out, which the run loads.
  std::string PassThroughEnsemble() {
    const std::string ens = base + "through.ens";
    enginetest::EngineFixture f;
    TSModul* ain = enginetest::AddAudio(f.root, kTypeAudioIn);
    TSModul* aout = enginetest::AddAudio(f.root, kTypeAudioOut);
    EXPECT_TRUE(enginetest::Connect(ain, 0, aout, 0));
    EXPECT_TRUE(enginetest::Connect(ain, 1, aout, 1));
    EXPECT_TRUE(SaveToFile(f.root, VM::QB::FileName(ens)));
    return ens;
  }
  void Start(std::vector<std::string> args = {"--device", "File"}) {
    std::ostringstream err;
    window = app::StartWindowRun(args, application->resourceProvider(), err);
    ASSERT_NE(window, nullptr) << err.str();
    shell = dynamic_cast<app::ShellToolWindows*>(app::GetProgramRoot().GetShellWindows());
    ASSERT_NE(shell, nullptr);
    sink = std::make_unique<platform::ScopedMessageBoxSink>(&messages);
  }
  void Command(int32_t id) {
    VM::WKA::CommandEvent command{id};
    EXPECT_TRUE(application->sendEvent(VM::WKA::kEventCommand, &command)) << id;
  }
  static void Send(VM::WKA::WindowBase* window, platform::SystemMessage m) {
    m.kind = platform::SystemMessage::kWindow;
    m.id = window->getWindowHandle();
    VM::WKA::DispatchWindowMessage(m);
  }
  // A press and release on the control's centre, through the box's window.
  static void Click(app::DeckBoxManager& box, uint32_t id, bool twice = false) {
    VM::PXG::Control* control = box.form().getControl(id);
    ASSERT_NE(control, nullptr) << id;
    ASSERT_NE(box.window(), nullptr);
    app::test::DialogTest::sendClickAt(box.window(), app::test::DialogTest::inClient(box, &box.form(), control->rect()),
                                       twice);
  }
  static void Type(VM::WKA::WindowBase* window, const std::string& text) {
    for (char c : text) {
      platform::SystemMessage m;
      m.code = VM::WKA::kMsgChar;
      m.value = static_cast<unsigned char>(c);
      Send(window, m);
    }
    platform::SystemMessage m;
    m.input.virtualKey = 13;
    m.input.scanCode = 28;
    m.code = VM::WKA::kMsgKeyDown;
    Send(window, m);
    m.code = VM::WKA::kMsgKeyUp;
    Send(window, m);
  }
  // A double click on the text field selects all its text; a line typed replaces it.
  static void TypeInto(app::DeckBoxManager& box, uint32_t id, const std::string& text) {
    Click(box, id, true);
    Type(box.window(), text);
  }
  static std::string Wav(const std::string& path, int frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2, 0.25f);
    std::string error;
    EXPECT_TRUE(app::WriteWavFile(path, samples, 2, 44100, app::WavSampleFormat::kPcm16, error)) << error;
    return path;
  }
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string LabelText(app::DeckBoxManager& box, uint32_t id) {
    auto* label = dynamic_cast<VM::PXG::LabelControl*>(box.form().getControl(id));
    return label != nullptr ? label->getText() : "?";
  }
  static bool SwitchOn(app::DeckBoxManager& box, uint32_t id) {
    auto* s = dynamic_cast<VM::PXG::SwitchControl*>(box.form().getControl(id));
    return s != nullptr && s->value() != 0;
  }
  // The Recorder's box over settings that start and stop writing by hand, a new file armed.
  app::RecorderBoxManager& ArmedByHand() {
    app::StoreRecorderSettings(&Ensemble(), {0, 0, 0, 0, false});
    Command(1259);
    app::RecorderBoxManager& box = shell->decks.recorder;
    Click(box, app::RecorderBoxManager::kNewFile);
    Click(box, app::RecorderBoxManager::kRecord);
    return box;
  }
  // The Player playing a file of one second on the file device, to its end: the played time after
  // 25600 frames, then the play switch off and the time back at 00:00.0.
  static void PlayToTheEnd(app::PlayerBoxManager& box, VM::XJ::LMAFileDevice* device) {
    using P = app::PlayerBoxManager;
    EXPECT_TRUE(SwitchOn(box, P::kPlay));
    ASSERT_EQ(device->RunBlocks(400), 0);  // 25600 frames
    box.onEvent(VM::PXG::kEventTimerTick, nullptr);
    EXPECT_EQ(LabelText(box, P::kPlayed), "00:00.6");
    ASSERT_EQ(device->RunBlocks(400), 0);
    box.onEvent(VM::PXG::kEventTimerTick, nullptr);
    EXPECT_FALSE(SwitchOn(box, P::kPlay));
    EXPECT_EQ(LabelText(box, P::kPlayed), "00:00.0");
  }
  TEnsemble& Ensemble() { return *app::GetProgramRoot().GetEnsemble(); }
  TRecordDeck& Recorder() { return *dynamic_cast<TRecordDeck*>(Ensemble().GetRecordDeck()); }
  TPlayDeck& Player() { return *dynamic_cast<TPlayDeck*>(Ensemble().GetPlayDeck()); }
  AudioEngineDecks& EngineDecks() {
    return *dynamic_cast<AudioEngineDecks*>(GetAudioEngine(&Ensemble())->GetDecks());
  }
  VM::XJ::LMAFileDevice* FileDevice() {
    uint32_t id = 0;
    return dynamic_cast<VM::XJ::LMAFileDevice*>(app::FindListedDevice(VM::XJ::kDriverTypeFile, id));
  }

  VM::PXG::App* application = nullptr;
  std::unique_ptr<app::QuorbelMainWindow> window;
  app::ShellToolWindows* shell = nullptr;
  AnsweringSink messages;
  std::unique_ptr<platform::ScopedMessageBoxSink> sink;
  ScriptedChooser chooser;
  platform::FileChooser* previousChooser = nullptr;
  std::string base, work;
};

TEST(DeckTimes, SecondsShowAsMinutesAndTenths) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.0, "00:00.0"}, {0.1, "00:00.1"}, {59.94, "00:59.9"}, {61.25, "01:01.2"}, {3600.0, "60:00.0"},
               {-2.0, "00:00.0"}};
  for (const auto& c : cases) EXPECT_EQ(app::DeckTimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(DeckBoxesTest, ViewMenuShowsAndHidesBothBoxesWithTheirItemTexts) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TQuorbel& root = app::GetProgramRoot();
  std::string text;
  VM::WKA::HMenu holder;
  int at = -1;
  for (int32_t id : {1258, 1259}) EXPECT_TRUE(application->getMenuBar().findItemDeep(id, holder, at)) << id;
  const struct {
    int32_t command;
    app::DeckBoxManager* box;
    const char* title;
    const char* show;
    const char* hide;
  } boxes[] = {{1258, &shell->decks.player, "Player", "Show Playerbox", "Hide Playerbox"},
               {1259, &shell->decks.recorder, "Recorder", "Show Recorderbox", "Hide Recorderbox"}};
  for (const auto& b : boxes) {
    EXPECT_EQ(b.box->window(), nullptr) << b.title;
    ASSERT_TRUE(root.GetDeckBoxItemText(b.command, text));
    EXPECT_EQ(text, b.show);
    Command(b.command);
    ASSERT_TRUE(b.box->IsShown()) << b.title;
    ASSERT_TRUE(root.GetDeckBoxItemText(b.command, text));
    EXPECT_EQ(text, b.hide);
    // Its position and visibility go into the ensemble's record.
    root.StoreToolWindowLayout(-1);
    TToolWndProperty& record =
        b.command == 1258 ? Ensemble().CurrentPlayerBox() : Ensemble().CurrentRecorderBox();
    EXPECT_EQ(record.GetVisible(), 1);
    Command(b.command);
    EXPECT_FALSE(b.box->IsShown());
    root.StoreToolWindowLayout(-1);
    EXPECT_EQ(record.GetVisible(), 0);
  }
  EXPECT_EQ(Player().GetWindow(), &shell->decks.player);
  EXPECT_EQ(Recorder().GetWindow(), &shell->decks.recorder);
  // With stored layouts applied, a recalled layout places and shows the box that exists.
  WriteSettingInt(TStr("Tool Windows Restore Window Settings"), 1);
  TToolWndProperty& stored = Ensemble().GetLayoutSet(Ensemble().GetCurrentLayoutSet()).playerBox[3];
  stored.Setup(1, 700, 500, 0, 0, 0, 0);
  stored.SetValid(true);
  root.RecallWindowLayout(3, 0);
  EXPECT_TRUE(shell->decks.player.IsShown());
  VM::WKA::Point placed;
  shell->decks.player.window()->getPosition(placed, false);
  EXPECT_EQ(placed.mX, 700);
  EXPECT_EQ(placed.mY, 500);
  WriteSettingInt(TStr("Tool Windows Restore Window Settings"), 0);
  shell->CloseToolWindows();
  EXPECT_EQ(Player().GetWindow(), nullptr);
  EXPECT_EQ(Recorder().GetWindow(), nullptr);
  EXPECT_FALSE(root.IsRecorderBoxShown());
}

// The Recorder's file commands as the box sends them, each over a fresh folder.
TEST_F(DeckBoxesTest, RecorderFileCommandsShowTheirMessagesAndKeepTheFiles) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1259);
  app::RecorderBoxManager& box = shell->decks.recorder;
  ASSERT_TRUE(box.IsShown());
  // The Recorder starts in the audio work folder.
  EXPECT_EQ(LabelText(box, app::RecorderBoxManager::kFolder), work);
  using R = app::RecorderBoxManager;
  const MessageAnswer ok = MessageAnswer::Ok, cancel = MessageAnswer::Cancel;
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in the folder first; "locked..." are read-only
    const char* current;             // the Recorder's file (name without extension)
    bool inPlayer;                   // the Player has it open
    uint32_t control;
    const char* text;  // typed into the name field, or the file the chooser answers
    MessageAnswer answer;
    const char* message;  // a part of the message shown; "" none
    std::vector<std::string> after;
    const char* currentAfter;
    bool recording;
  };
  const Case cases[] = {
      {"new file in an empty folder", {}, "take", false, R::kNewFile, "", ok, "", {}, "untitled Audiofile", false},
      {"new file past two", {"untitled Audiofile.wav", "untitled Audiofile1.wav"}, "take", false, R::kNewFile, "", ok,
       "", {"untitled Audiofile.wav", "untitled Audiofile1.wav"}, "untitled Audiofile2", false},
      {"record the Player's file", {"take.wav"}, "take", true, R::kRecord, "", ok,
       "The file cannot be recorded to because it is used in the Player.", {"take.wav"}, "take", false},
      {"play back the Player's file", {"take.wav"}, "take", true, R::kPlay, "", ok,
       "The file cannot be played back because it is used in the Player.", {"take.wav"}, "take", false},
      {"record over a file, cancelled", {"take.wav"}, "take", false, R::kRecord, "", cancel,
       "take.wav (will delete its contents)?", {"take.wav"}, "take", false},
      {"record over a file", {"take.wav"}, "take", false, R::kRecord, "", ok, "take.wav (will delete its contents)?",
       {"take.wav"}, "take", true},
      {"record a new file", {}, "take", false, R::kRecord, "", ok, "", {"take.wav"}, "take", true},
      {"rename in other letter case", {"take.wav"}, "take", false, R::kNameField, "TAKE", ok, "", {"take.wav"}, "take",
       false},
      {"rename over a file, cancelled", {"take.wav", "other.wav"}, "take", false, R::kNameField, "other", cancel,
       "Overwrite already existing ", {"other.wav", "take.wav"}, "take", false},
      {"rename over a file", {"take.wav", "other.wav"}, "take", false, R::kNameField, "other", ok,
       "Overwrite already existing ", {"other.wav"}, "other", false},
      {"rename a file not made yet", {}, "take", false, R::kNameField, "first", ok, "", {}, "first", false},
      {"choose a read-only file", {"take.wav", "locked.wav"}, "take", false, R::kChooseFile, "locked.wav", ok,
       "cannot be set up for recording: a File with the same name already exists and cannot be deleted.",
       {"locked.wav", "take.wav"}, "take", false},
      {"choose a folder named like a file", {"take.wav"}, "take", false, R::kChooseFile, "dir.wav", ok,
       "cannot be set up for recording", {"dir.wav", "take.wav"}, "take", false},
      {"choose a file", {"take.wav", "other.wav"}, "take", false, R::kChooseFile, "other.wav", ok, "",
       {"other.wav", "take.wav"}, "other", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Folder("case" + std::to_string(n++));
    for (const std::string& name : c.files) {
      Wav(folder + name, 441);
      if (name.rfind("locked", 0) == 0) ::chmod((folder + name).c_str(), 0444);
    }
    if (std::string(c.text) == "dir.wav") fs::create_directory(folder + "dir.wav");
    VM::QB::FileName file(folder + c.current + ".wav");
    file.setType(VM::QB::BuiltinFileType(VM::QB::kTypeWav));
    Recorder().SetFile(file);
    if (c.inPlayer) Player().SelectFileIn(file);
    else Player().SelectFile(-1);
    messages.shown.clear();
    messages.answers = {c.answer};
    chooser.answer = c.control == R::kChooseFile ? folder + c.text : "";
    if (c.control == R::kNameField) TypeInto(box, c.control, c.text);
    else Click(box, c.control);

    const std::string shown = messages.shown.empty() ? "" : messages.shown.back();
    if (*c.message == '\0') {
      EXPECT_TRUE(messages.shown.empty()) << shown;
    } else {
      EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
    EXPECT_EQ(Recorder().GetFile().name(), c.currentAfter);
    EXPECT_EQ(Recorder().GetStatus().flag0 != 0, c.recording);
    EXPECT_EQ(SwitchOn(box, R::kRecord), c.recording);
    // The box shows the Recorder's folder and name.
    EXPECT_EQ(LabelText(box, R::kFolder), folder);
    auto* field = dynamic_cast<VM::PXG::TextEditControl*>(box.form().getControl(R::kNameField));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getText(), c.currentAfter);
    if (c.control == R::kChooseFile) {
      EXPECT_EQ(chooser.titles.back(), "Create Audio File to record to...");
    }
    Click(box, R::kStop);
    EXPECT_FALSE(EngineDecks().IsRecorderBusy());
    EXPECT_EQ(Files(folder), c.after);
  }
  Player().SelectFile(-1);
}

// The dialog's values as typed and clicked, against the engine's fields.
TEST_F(DeckBoxesTest, RecorderSettingsStoreWhatOkConfirmsAndCancelNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Command(1259);
  app::RecorderBoxManager& box = shell->decks.recorder;
  TAudioEngine& engine = *GetAudioEngine(&Ensemble());
  using F = app::RecorderSettingsForm;
  // The carried ensemble starts a take with the transport and ends it by hand.
  EXPECT_EQ(app::ReadRecorderSettings(&Ensemble()), (app::RecorderSettingsValues{1, 0, 0, 0, false}));
  struct Case {
    uint32_t start, stop;
    const char *offset, *length;  // typed bars (null: left as shown)
    bool slaveClick;
    uint32_t close;  // OK or Cancel
    app::RecorderSettingsValues after;
    const char* lengthShown;  // when it opens: the length stored before, in bars
  };
  const Case cases[] = {
      {6, 26, "1", "2", true, F::kOk, {1, 3, 4, 8, true}, "  0"},
      {8, 19, "1.5", "-3", true, F::kOk, {2, 2, 6, 0, false}, "  2"},  // negative: 0; 1.5 bars: 6 beats
      {1, 17, "7", "7", true, F::kCancel, {2, 2, 6, 0, false}, "  0"},
      {15, 15, "2.9", "0.3", false, F::kOk, {2, 1, 11, 1, false}, "  0"},  // truncated beats
      // Left as shown ("  2", "  0"), the offset and length of parts of bars are kept.
      {1, 17, nullptr, nullptr, false, F::kOk, {0, 0, 11, 1, false}, "  0"},
  };
  app::test::StepSource source;
  struct Scoped {
    explicit Scoped(platform::EventSource* s) : previous(platform::setEventSource(s)) {}
    ~Scoped() { platform::setEventSource(previous); }
    platform::EventSource* previous;
  } scoped(&source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset != nullptr ? c.offset : "-");
    std::string shownLength;
    auto inDialog = [&](auto&& act) {
      return [&, act] {
        auto* dialog = dynamic_cast<app::RecorderSettingsManager*>(app::ModalDialogOwner());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
      };
    };
    auto post = [&source](VM::WKA::WindowBase* w, platform::SystemMessage m) {
      m.kind = platform::SystemMessage::kWindow;
      m.id = w->getWindowHandle();
      source.post(m);
    };
    auto click = [&source](app::RecorderSettingsManager& d, uint32_t id) {
      VM::PXG::Control* control = d.form()->getControl(id);
      ASSERT_NE(control, nullptr) << id;
      app::test::DialogTest::postClickAt(source, &d,
                                         app::test::DialogTest::inClient(*d.formManager(), d.form(), control->rect()));
    };
    auto type = [post](app::RecorderSettingsManager& d, const std::string& text) {
      for (char ch : text) {
        platform::SystemMessage m;
        m.code = VM::WKA::kMsgChar;
        m.value = static_cast<unsigned char>(ch);
        post(&d, m);
      }
      platform::SystemMessage m;
      m.input.virtualKey = 13;
      m.input.scanCode = 28;
      m.code = VM::WKA::kMsgKeyDown;
      post(&d, m);
      m.code = VM::WKA::kMsgKeyUp;
      post(&d, m);
    };
    source.setSteps({
        inDialog([&](app::RecorderSettingsManager& d) {
          auto* length = dynamic_cast<VM::PXG::ValueEditControl*>(d.form()->getControl(F::kLength));
          ASSERT_NE(length, nullptr);
          shownLength = length->text();
          // It opens with the engine's values.
          EXPECT_EQ(d.form()->Values(), app::ReadRecorderSettings(&Ensemble()));
          click(d, c.start);
          click(d, c.stop);
        }),
        inDialog([&](app::RecorderSettingsManager& d) {
          // One switch of each row is on.
          int starts = 0, stops = 0;
          for (uint32_t id : F::kStartIds) starts += dynamic_cast<VM::PXG::SwitchControl*>(d.form()->getControl(id))->value();
          for (uint32_t id : F::kStopIds) stops += dynamic_cast<VM::PXG::SwitchControl*>(d.form()->getControl(id))->value();
          EXPECT_EQ(starts, 1);
          EXPECT_EQ(stops, 1);
          if (c.offset != nullptr) click(d, F::kOffset);
        }),
        inDialog([&](app::RecorderSettingsManager& d) {
          if (c.offset != nullptr) type(d, c.offset);
        }),
        inDialog([&](app::RecorderSettingsManager& d) {
          if (c.length != nullptr) click(d, F::kLength);
        }),
        inDialog([&](app::RecorderSettingsManager& d) {
          if (c.length != nullptr) type(d, c.length);
        }),
        inDialog([&](app::RecorderSettingsManager& d) {
          if (c.slaveClick) click(d, F::kSlave);
        }),
        inDialog([&](app::RecorderSettingsManager& d) { click(d, c.close); }),
    });
    Click(box, app::RecorderBoxManager::kSettings);
    EXPECT_EQ(source.stepsRun(), 7u);
    EXPECT_EQ(app::ReadRecorderSettings(&Ensemble()), c.after);
    EXPECT_EQ(engine.GetRecorderLength(), c.after.loopLength);
    EXPECT_EQ(shownLength, c.lengthShown);
  }
}

// With the Player slaved, the Recorder's Pause/Go starts it and the Recorder's Stop stops it.
TEST_F(DeckBoxesTest, ASlavedPlayerStopsWithTheRecording) {
  ASSERT_NO_FATAL_FAILURE(Start({"--device", "File", PassThroughEnsemble()}));
  const std::string music = Folder("music");
  Player().SelectFileIn(VM::QB::FileName(Wav(music + "in.wav", 44100)));
  ASSERT_TRUE(EngineDecks().IsPlayerFileOpen());
  Command(1259);
  app::RecorderBoxManager& box = shell->decks.recorder;
  using R = app::RecorderBoxManager;
  for (bool slaved : {false, true}) {
    SCOPED_TRACE(slaved);
    app::StoreRecorderSettings(&Ensemble(), {0, 0, 0, 0, slaved});
    Click(box, R::kNewFile);
    Click(box, R::kRecord);
    Click(box, R::kPause);
    ASSERT_TRUE(EngineDecks().IsRecorderWriting());
    EXPECT_EQ(EngineDecks().IsPlayerPlaying(), slaved);
    Player().Play();
    Click(box, R::kStop);
    EXPECT_FALSE(EngineDecks().IsRecorderBusy());
    EXPECT_EQ(EngineDecks().IsPlayerPlaying(), !slaved);
    Player().Stop();
  }
  EXPECT_EQ(Files(work), (std::vector<std::string>{"untitled Audiofile.wav", "untitled Audiofile1.wav"}));
}

// The box's LENGTH counts the time written while the Recorder writes, as the ensemble's timer
// refreshes it, and shows the finished file's length after Stop.
TEST_F(DeckBoxesTest, TheLengthCountsWhileTheRecorderWrites) {
  ASSERT_NO_FATAL_FAILURE(Start({"--device", "File", PassThroughEnsemble()}));
  VM::XJ::LMAFileDevice* device = FileDevice();
  ASSERT_NE(device, nullptr);
  app::RecorderBoxManager& box = ArmedByHand();
  using R = app::RecorderBoxManager;
  Recorder().Update();
  EXPECT_EQ(LabelText(box, R::kLength), "00:00.0");
  Click(box, R::kPause);
  ASSERT_TRUE(EngineDecks().IsRecorderWriting());
  // (The file takes the frames in the streaming's chunks: the time counts by them.)
  // (The file takes the frames on the streaming's own thread: the time counts as it does, and
  // the box shows what the timer's refresh last found.)
  auto lengthAfterUpdates = [&](const std::string& beyond) {
    std::string shown;
    platform::WaitFor([&] {
      Recorder().Update();
      shown = LabelText(box, R::kLength);
      return shown > beyond;
    });
    return shown;
  };
  ASSERT_EQ(device->RunBlocks(690), 0);  // 44160 frames, 1.001 s
  const std::string first = lengthAfterUpdates("00:00.0");
  EXPECT_GT(first, "00:00.0");
  EXPECT_LE(first, "00:01.0");
  EXPECT_EQ(LabelText(box, R::kPlayed), first);
  ASSERT_EQ(device->RunBlocks(690), 0);
  const std::string second = lengthAfterUpdates(first);
  EXPECT_GT(second, first);
  EXPECT_LE(second, "00:02.0");
  Click(box, R::kStop);
  EXPECT_FALSE(EngineDecks().IsRecorderBusy());
  // The finished file's length: every frame written.
  EXPECT_EQ(LabelText(box, R::kLength), app::DeckTimeText(2.0 * 44160 / 44100));
}

// The line below the Recorder's buttons says what it does or waits for in each start mode, from
// Rec through the start to a pause and Stop.
TEST_F(DeckBoxesTest, TheStateLineSaysWhatTheRecorderWaitsFor) {
  ASSERT_NO_FATAL_FAILURE(Start({"--device", "File", PassThroughEnsemble()}));
  VM::XJ::LMAFileDevice* device = FileDevice();
  ASSERT_NE(device, nullptr);
  TAudioEngine* engine = GetAudioEngine(&Ensemble());
  Command(1259);
  app::RecorderBoxManager& box = shell->decks.recorder;
  using R = app::RecorderBoxManager;
  auto state = [&] {
    Recorder().Update();
    return LabelText(box, R::kState);
  };
  // Starts what the mode waits for: nothing more, the transport, a note.
  struct Case {
    int32_t mode;
    const char* armed;
    bool pauseFirst;  // Pause before the start
    const char* waiting;  // after Pause; "" when Pause records at once
    const char* paused;
  };
  const Case cases[] = {
      {0, "Armed: Pause records", true, "", "Paused: Pause records"},
      {1, "Armed: Pause, then the transport's start records", true, "Waiting for the transport to start",
       "Paused: Pause, then the transport's start records"},
      {2, "Armed: the next note records", false, "", "Paused: the next note records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    app::StoreRecorderSettings(&Ensemble(), {c.mode, 0, 0, 0, false});
    Click(box, R::kNewFile);
    EXPECT_EQ(state(), "Stopped");
    Click(box, R::kRecord);
    EXPECT_EQ(state(), c.armed);
    ASSERT_EQ(device->RunBlocks(10), 0);
    EXPECT_EQ(state(), c.armed);
    if (c.pauseFirst) Click(box, R::kPause);
    if (*c.waiting != '\0') {
      ASSERT_EQ(device->RunBlocks(10), 0);
      EXPECT_EQ(state(), c.waiting);
      engine->Start(0);
    }
    if (c.mode == 2) EngineDecks().StartRecordingOnNote();
    ASSERT_EQ(device->RunBlocks(10), 0);
    ASSERT_TRUE(EngineDecks().IsRecorderWriting());
    EXPECT_EQ(state(), "Recording");
    Click(box, R::kPause);
    EXPECT_EQ(state(), c.paused);
    if (*c.waiting != '\0') {
      // Going on waits for the transport's next start again.
      Click(box, R::kPause);
      EXPECT_EQ(state(), c.waiting);
    }
    Click(box, R::kStop);
    EXPECT_EQ(state(), "Stopped");
    engine->Stop();
  }
}

// In an ensemble without Audio In (the carried one) the Player's menu lists the stored folder's
// files at the first show; the chosen file plays unheard to its end, which a message says once.
TEST_F(DeckBoxesTest, ThePlayerPlaysUnheardToItsEndWithoutAnAudioIn) {
  Wav(work + "one.wav", 44100);
  ASSERT_NO_FATAL_FAILURE(Start());
  VM::XJ::LMAFileDevice* device = FileDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(Ensemble().GetAudioInModule(), nullptr);
  Command(1258);
  app::PlayerBoxManager& box = shell->decks.player;
  using P = app::PlayerBoxManager;
  auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(box.form().getControl(P::kFileMenu));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->menu().itemCount(), 1);
  VM::PXG::SwitchReport first{0, nullptr, 0};
  box.onControlEvent(P::kFileMenu, VM::PXG::kEventSwitch, &first);
  ASSERT_EQ(menu->look().text(), "one.wav");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    messages.shown.clear();
    Click(box, P::kPlay);
    EXPECT_EQ(messages.shown, round == 0 ? std::vector<std::string>{"The ensemble has no Audio In; the Player is not heard."}
                                         : std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(box, device));
  }
}

TEST_F(DeckBoxesTest, ThePlayerPlaysStopsAtTheEndLoopsAndClosesOnAnEmptyFolder) {
  ASSERT_NO_FATAL_FAILURE(Start({"--device", "File", PassThroughEnsemble()}));
  VM::XJ::LMAFileDevice* device = FileDevice();
  ASSERT_NE(device, nullptr);
  const std::string music = Folder("music");
  Wav(music + "in.wav", 44100);
  Command(1258);
  app::PlayerBoxManager& box = shell->decks.player;
  using P = app::PlayerBoxManager;
  auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(box.form().getControl(P::kFileMenu));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->look().text(), "Select File");

  // The open-file switch: the chosen file in its folder.
  chooser.answer = music + "in.wav";
  Click(box, P::kOpenFile);
  EXPECT_EQ(chooser.titles.back(), "Select Audio File...");
  ASSERT_TRUE(EngineDecks().IsPlayerFileOpen());
  EXPECT_EQ(menu->look().text(), "in.wav");
  EXPECT_EQ(menu->menu().itemCount(), 1);
  EXPECT_EQ(LabelText(box, P::kLength), "00:01.0");
  EXPECT_EQ(ReadSettingString(TStr("PlayDeckDirectory"), TStr()).ToStd(), music);

  // The file device runs blocks far faster than real time, far ahead of the Player's disk thread:
  // many of its blocks come late and play as silence, and the played time still counts every
  // frame, the end comes at the file's length and a loop plays on.
  // Played to its end, the status shows it stopped at 00:00.0.
  Click(box, P::kPlay);
  ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(box, device));
  EXPECT_TRUE(SwitchOn(box, P::kStop));

  // With loop on it plays past the end.
  Click(box, P::kLoop);
  EXPECT_TRUE(SwitchOn(box, P::kLoop));
  Click(box, P::kPlay);
  ASSERT_EQ(device->RunBlocks(1000), 0);
  box.onEvent(VM::PXG::kEventTimerTick, nullptr);
  EXPECT_TRUE(SwitchOn(box, P::kPlay));
  EXPECT_TRUE(EngineDecks().IsPlayerPlaying());
  Click(box, P::kPause);
  EXPECT_TRUE(SwitchOn(box, P::kPause));
  EXPECT_FALSE(EngineDecks().IsPlayerPlaying());
  Click(box, P::kStop);
  EXPECT_FALSE(SwitchOn(box, P::kPause));

  // A menu answer outside the list closes the Player.
  VM::PXG::SwitchReport outside{0, nullptr, 7};
  box.onControlEvent(P::kFileMenu, VM::PXG::kEventSwitch, &outside);
  EXPECT_FALSE(EngineDecks().IsPlayerFileOpen());
  EXPECT_EQ(menu->look().text(), "Select File");
  VM::PXG::SwitchReport first{0, nullptr, 0};
  box.onControlEvent(P::kFileMenu, VM::PXG::kEventSwitch, &first);
  EXPECT_TRUE(EngineDecks().IsPlayerFileOpen());

  // A file of a folder without audio files: "Select File", the Player closed.
  const std::string empty = Folder("empty");
  chooser.answer = empty + "gone.wav";
  Click(box, P::kOpenFile);
  EXPECT_FALSE(EngineDecks().IsPlayerFileOpen());
  EXPECT_EQ(menu->look().text(), "Select File");
  EXPECT_EQ(menu->menu().itemCount(), 0);
  EXPECT_EQ(LabelText(box, P::kLength), "00:00.0");
}

TEST_F(DeckBoxesTest, TheEnsembleKeepsThePlayersFile) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string music = Folder("music");
  Wav(music + "a.wav", 441);
  Wav(music + "b.wav", 441);
  Player().SelectFileIn(VM::QB::FileName(music + "b.wav"));
  ASSERT_TRUE(EngineDecks().IsPlayerFileOpen());
  const std::string ens = base + "kept.ens";
  ASSERT_TRUE(SaveToFile(Ensemble().GetRootModule(), VM::QB::FileName(ens)));
  // Elsewhere, then the ensemble again.
  const std::string other = Folder("other");
  Wav(other + "c.wav", 441);
  Player().SelectFileIn(VM::QB::FileName(other + "c.wav"));
  ASSERT_TRUE(LoadEnsembleFile(&Ensemble(), VM::QB::FileName(ens)));
  EXPECT_EQ(Player().GetFileNameText(), music + "b.wav");
  EXPECT_EQ(Player().GetDirectory().path(), music);
  EXPECT_EQ(Player().GetFiles().size(), 2u);
  Command(1258);
  auto* menu = dynamic_cast<VM::PXG::ButtonMenuControl*>(shell->decks.player.form().getControl(10));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->look().text(), "b.wav");
  EXPECT_EQ(menu->menu().itemCount(), 2);
}

#if QUORBEL_HAVE_JACK
// The fields of a WAV file's "fmt " and "data" chunks the Recorder writes.
struct WavShape {
  int channels = 0, bits = 0;
  size_t frames = 0;
};
WavShape ShapeOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&b](size_t at) { return at + 1 < b.size() ? (static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8) : 0; };
  auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at)) | static_cast<size_t>(u16(at + 2)) << 16; };
  WavShape shape;
  const size_t fmt = b.find("fmt "), data = b.find("data");
  if (fmt == std::string::npos || data == std::string::npos) return shape;
  shape.channels = u16(fmt + 10);
  shape.bits = u16(fmt + 22);
  const int frameBytes = shape.channels * shape.bits / 8;
  shape.frames = frameBytes > 0 ? u32(data + 4) / static_cast<size_t>(frameBytes) : 0;
  return shape;
}

// A recording on the JACK server, clicked in the Recorder box: Record, Pause/Go, then Stop after
// a counted number of the server's blocks leaves a 16-bit stereo WAV file of that length in the
// work folder (the clicks fall somewhere inside a block: one block either side).
// The private server runs before the program lists its devices.
class DeckBoxesOnJack : public DeckBoxesTest {
 protected:
  void SetUp() override {
    if (const std::string why = platform::JackTestServer::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    DeckBoxesTest::SetUp();
  }
  void TearDown() override {
    if (application != nullptr) DeckBoxesTest::TearDown();
  }
  platform::JackTestServer server;
};

TEST_F(DeckBoxesOnJack, ARecordingClickedInTheBoxHasTheLengthOfTheBlocksCounted) {
  std::string error;
  ASSERT_NO_FATAL_FAILURE(Start({"--device", VM::XJ::LMAJackDevice::kName, PassThroughEnsemble()}));
  ASSERT_TRUE(app::GetProgramRoot().IsAudioRunning());
  platform::JackTestPeer peer;
  ASSERT_TRUE(peer.Open(error)) << error;
  const size_t block = jack_get_buffer_size(peer.Client());
  ASSERT_GT(block, 0u);
  // Writing starts and stops by hand.
  app::RecorderBoxManager& box = ArmedByHand();
  using R = app::RecorderBoxManager;
  ASSERT_TRUE(EngineDecks().IsRecorderArmed()) << (messages.shown.empty() ? "" : messages.shown.back());
  const int xrunsBefore = peer.xruns.load();
  const int goBefore = peer.blocks.load();
  Click(box, R::kPause);
  const int goAfter = peer.blocks.load();
  ASSERT_TRUE(EngineDecks().IsRecorderWriting());
  constexpr int kBlocks = 40;
  ASSERT_TRUE(platform::WaitFor([&] { return peer.blocks.load() >= goAfter + kBlocks; }));
  const int stopBefore = peer.blocks.load();
  Click(box, R::kStop);
  const int stopAfter = peer.blocks.load();
  // A cycle the server gave up (an xrun, on a loaded machine) may have run the program without
  // the peer or the peer without the program: one block more either side for each.
  const int xruns = peer.xruns.load() - xrunsBefore;
  ASSERT_FALSE(EngineDecks().IsRecorderBusy());
  app::StopRootAudio();

  const WavShape shape = ShapeOf(work + "untitled Audiofile.wav");
  EXPECT_EQ(shape.channels, 2);
  EXPECT_EQ(shape.bits, 16);
  EXPECT_GE(shape.frames + static_cast<size_t>(1 + xruns) * block, static_cast<size_t>(stopBefore - goAfter) * block);
  EXPECT_LE(shape.frames, static_cast<size_t>(stopAfter - goBefore + 1 + xruns) * block) << xruns << " xruns";
  // The box shows the finished file's length.
  EXPECT_NE(LabelText(box, R::kLength), "00:00.0");
}
#endif

}  // namespace
