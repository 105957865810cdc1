// Our skin engine, loaded from the image the program carries: the export found and
// called, the style handed to the host's sink, and the engine's refusals.
#include "app/skin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/module_registry.h"
#include "platform/x86_machine.h"
#include "skin/engine/she_format.h"
#include "tests/support/gbk.h"
#include "tests/support/pe_builder.h"

namespace corvane {
namespace {

using test::get32;
using test::put32;

// Copies the carried skin into a vector that the tests can alter byte by byte.
std::vector<std::uint8_t> carried_skin() {
  const auto data = skin_data();
  return {data.begin(), data.end()};
}

// FNV-1a over the bytes: xor each byte in, then multiply, wrapping modulo 2^32 in uint32
// arithmetic. Iterating as unsigned char keeps GBK bytes of 0x80 and above from sign-extending
// before the xor.
std::uint32_t fnv1a(const std::string& s) {
  std::uint32_t h = SHE_FNV_OFFSET;
  for (unsigned char c : s) h = (h ^ c) * SHE_FNV_PRIME;
  return h;
}

// The palette as the skin data itself describes it, read with the format's layout.
struct SourceColour {
  std::uint32_t rgb;
  bool fixed;
};
struct SkinContents {
  std::vector<SourceColour> colours;
  std::vector<std::pair<SkinPaletteColor, bool>> palette;  // entry at no shift, its colour fixed
};
// Reads the skin with its own copy of the format's layout, so the engine's output is checked
// against the data rather than against the engine. The header is assumed intact, which holds for
// the carried skin.
SkinContents contents_of(const std::vector<std::uint8_t>& she) {
  SkinContents c;
  // The count is 16-bit little-endian, and << binds tighter than |. For example, the bytes 0x03,
  // 0x01 give 0x03 | 0x0100 = 259.
  const std::size_t colours = she[SHE_AT_COLOUR_COUNT] | she[SHE_AT_COLOUR_COUNT + 1] << 8;
  const std::size_t entries = she[SHE_AT_PALETTE_COUNT] | she[SHE_AT_PALETTE_COUNT + 1] << 8;
  for (std::size_t i = 0; i < colours; ++i) {
    // The colour table starts right after the header, with 4 bytes per colour: red, green, blue,
    // then flags.
    const std::uint8_t* p = she.data() + SHE_HEADER_SIZE + 4 * i;
    // Packs the three bytes as 0xRRGGBB. For example, 0x2f, 0x6f, 0xb3 gives 0x2f6fb3.
    c.colours.push_back({static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]),
                         (p[3] & SHE_COLOUR_FIXED) != 0});
  }
  for (std::size_t i = 0; i < entries; ++i) {
    // Palette entries follow the whole colour table, also 4 bytes each. The third byte indexes the
    // colour table, and at() throws on a bad index rather than reading past the table.
    const std::uint8_t* p = she.data() + SHE_HEADER_SIZE + 4 * colours + 4 * i;
    c.palette.push_back({SkinPaletteColor{p[0], p[1], c.colours.at(p[2]).rgb}, c.colours.at(p[2]).fixed});
  }
  return c;
}

// SetUpTestSuite loads the engine once for the whole suite. Each test then installs a sink that
// appends to styles_, and TearDown removes it, because the lambda holds this.
class SkinEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!skin_engine_image().empty()) {
      // When no image is carried, nothing is loaded, and SetUp skips every test.
      ASSERT_TRUE(load_skin_engine());
    }
  }
  void SetUp() override {
    if (skin_engine_image().empty()) GTEST_SKIP() << "built without the cross compiler";
    styles_.clear();
    set_skin_style_sink([this](const SkinStyle& style) { styles_.push_back(style); });
  }
  void TearDown() override { set_skin_style_sink({}); }

  // Puts the password last, with a default, so that tests can pass only bytes and shifts.
  int apply(const std::vector<std::uint8_t>& bytes, int hue = 0, int saturation = 0,
            int brightness = 0, std::optional<std::string> password = std::nullopt) {
    return apply_skin(std::span<const std::uint8_t>(bytes), password, hue, saturation, brightness);
  }

  std::vector<SkinStyle> styles_;
};

TEST_F(SkinEngineTest, CarriedEngineAppliesTheCarriedSkin) {
  // The export lookup is case-sensitive: the exact name resolves, and the same name in lower case
  // finds nothing.
  ASSERT_NE(skin_module().base_address(), 0u);
  ASSERT_NE(skin_module().find_export("SkinH_AttachRes"), 0u);
  EXPECT_EQ(skin_module().find_export("skinh_attachres"), 0u);

  // Without a module argument, apply_skin goes to the engine that SetUpTestSuite loaded, the one
  // skin_module() returns.
  EXPECT_EQ(apply_skin(skin_data(), std::nullopt, 0, 0, 0), SKIN_APPLIED);
  ASSERT_EQ(styles_.size(), 1u);
  const SkinStyle& style = styles_[0];

  // Every palette entry arrives, in order, with the skin's own colour.
  const SkinContents contents = contents_of(carried_skin());
  ASSERT_EQ(style.palette.size(), contents.palette.size());
  for (std::size_t i = 0; i < contents.palette.size(); ++i)
    EXPECT_EQ(style.palette[i], contents.palette[i].first) << "entry " << i;

  // The style sheet: GBK text, colours written out, every kind of control covered.
  const std::string& sheet = style.style_sheet;
  // The finished sheet must carry neither of these bytes.
  EXPECT_EQ(sheet.find('\x01'), std::string::npos);
  EXPECT_EQ(sheet.find('@'), std::string::npos);
  // The names are written in UTF-8 here and converted with test::gbk, because the sheet is GBK.
  for (const char* utf8 : {"QToolBar", "QToolButton", "QPushButton", "QLineEdit", "QCheckBox",
                           "QGroupBox", "QTabBar::tab", "QHeaderView::section", "QStatusBar",
                           "QMenu::item:selected", "QProgressBar::chunk", "QScrollBar",
                           "#图形按钮_上传", "#超级列表框", "#超级列表框_任务列表", "#选择夹1",
                           "#状态条", "#2f6fb3"})
    EXPECT_NE(sheet.find(test::gbk(utf8)), std::string::npos) << utf8;
}

TEST_F(SkinEngineTest, HueSaturationAndBrightnessShiftTheColours) {
  const auto skin = carried_skin();
  const SkinContents contents = contents_of(skin);
  struct Case {
    const char* what;
    int hue, saturation, brightness;
    // Each predicate gets the shifted and the original colour. It is applied only to colours that
    // are not fixed.
    bool (*holds)(std::uint32_t shifted, std::uint32_t original);
  };
  const Case cases[] = {
      {"full brightness makes everything white", 0, 0, 100,
       [](std::uint32_t s, std::uint32_t) { return s == 0xFFFFFF; }},
      {"no brightness makes everything black", 0, 0, -100,
       [](std::uint32_t s, std::uint32_t) { return s == 0; }},
      {"no saturation leaves only greys", 0, -100, 0,
       [](std::uint32_t s, std::uint32_t) {
         // A grey has equal channels: 0x7f7f7f passes, 0x7f7f80 does not.
         return (s >> 16) == ((s >> 8) & 0xFF) && (s & 0xFF) == ((s >> 8) & 0xFF);
       }},
      {"a full turn of the hue changes nothing", 360, 0, 0,
       [](std::uint32_t s, std::uint32_t o) { return s == o; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sink appends, so each case starts from an empty list.
    styles_.clear();
    ASSERT_EQ(apply(skin, c.hue, c.saturation, c.brightness), SKIN_APPLIED);
    ASSERT_EQ(styles_.size(), 1u);
    ASSERT_EQ(styles_[0].palette.size(), contents.palette.size());
    for (std::size_t i = 0; i < contents.palette.size(); ++i) {
      const auto& [original, fixed] = contents.palette[i];
      const std::uint32_t shifted = styles_[0].palette[i].rgb;
      // A fixed colour must come through unchanged under any shift.
      if (fixed) {
        EXPECT_EQ(shifted, original.rgb) << "fixed colour of entry " << i;
      } else {
        // std::hex affects only what follows it, so the entry index still prints in decimal.
        EXPECT_TRUE(c.holds(shifted, original.rgb)) << "entry " << i << std::hex << " " << shifted;
      }
    }
  }
  // Half a turn moves the blue accent to the warm side, in the sheet as in the palette.
  styles_.clear();
  // Hue 180 alone; saturation and brightness stay at their default of 0.
  ASSERT_EQ(apply(skin, 180), SKIN_APPLIED);
  ASSERT_EQ(styles_.size(), 1u);
  const std::string& sheet = styles_[0].style_sheet;
  EXPECT_EQ(sheet.find("#2f6fb3"), std::string::npos);
  EXPECT_NE(sheet.find("#b3732f"), std::string::npos);
}

TEST_F(SkinEngineTest, DamagedDataIsRefusedAndNothingIsHandedOver) {
  const auto skin = carried_skin();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, SKIN_BAD_DATA});
  cases.push_back({"only the magic", {'.', 'S', 'H', 'E'}, SKIN_BAD_DATA});
  auto magic = skin;
  magic[1] = 's';
  cases.push_back({"wrong magic", magic, SKIN_BAD_DATA});
  auto truncated = skin;
  truncated.pop_back();
  cases.push_back({"one byte short", truncated, SKIN_BAD_DATA});
  auto flipped = skin;
  // Length, magic and header fields stay as they were, so only a check of the content can notice
  // this change.
  flipped[flipped.size() / 2] ^= 0x20;
  cases.push_back({"a byte changed", flipped, SKIN_BAD_DATA});
  auto version = skin;
  version[SHE_AT_VERSION] = 2;
  cases.push_back({"unknown version", version, SKIN_BAD_DATA});
  auto huge = skin;
  // A bound checked as offset plus size in 32 bits would wrap here: 0x20 + 0xFFFFFFF0 = 0x10.
  put32(huge, SHE_AT_TEMPLATE_SIZE, 0xFFFFFFF0);
  cases.push_back({"template size past the end", huge, SKIN_BAD_DATA});
  auto colours = skin;
  // A count of 0xFFFF means 65535 colours, or 262140 bytes of table, far past the data.
  colours[SHE_AT_COLOUR_COUNT] = 0xFF;
  colours[SHE_AT_COLOUR_COUNT + 1] = 0xFF;
  cases.push_back({"colour count past the end", colours, SKIN_BAD_DATA});
  auto longer = skin;
  longer.push_back(0);  // bytes after the data are not part of it
  cases.push_back({"trailing byte", longer, SKIN_APPLIED});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    styles_.clear();
    EXPECT_EQ(apply(c.bytes), c.expected);
    // Every refusal must also leave the sink untouched.
    EXPECT_EQ(styles_.size(), c.expected == SKIN_APPLIED ? 1u : 0u);
  }
}

TEST_F(SkinEngineTest, PasswordProtectedSkin) {
  auto skin = carried_skin();
  // The password field holds FNV-1a of the GBK password. Since the checksum leaves the header out,
  // editing this field does not make the data damaged.
  put32(skin, SHE_AT_PASSWORD, fnv1a(test::gbk("口令")));  // the checksum covers the body only
  EXPECT_EQ(apply(skin, 0, 0, 0, std::nullopt), SKIN_BAD_PASSWORD);
  EXPECT_EQ(apply(skin, 0, 0, 0, std::string("wrong")), SKIN_BAD_PASSWORD);
  // An empty password is refused like any other mismatch, not treated as no password.
  EXPECT_EQ(apply(skin, 0, 0, 0, std::string()), SKIN_BAD_PASSWORD);
  EXPECT_TRUE(styles_.empty());
  EXPECT_EQ(apply(skin, 0, 0, 0, test::gbk("口令")), SKIN_APPLIED);
  EXPECT_EQ(styles_.size(), 1u);
  // A skin without a password takes any.
  EXPECT_EQ(apply(carried_skin(), 0, 0, 0, std::string("anything")), SKIN_APPLIED);
}

TEST_F(SkinEngineTest, ExportCalledBeforeTheEntryPointRanFails) {
  // Without the DLL bit the loader keeps the image without running its entry point.
  std::vector<std::uint8_t> image(skin_engine_image().begin(), skin_engine_image().end());
  // Offset 0x3C of the DOS header holds the file offset of the PE signature.
  const std::uint32_t nt = get32(image, 0x3C);
  // The 4-byte signature is followed by the file header, whose Characteristics field is at offsets
  // 18–19. Its high byte is therefore nt + 23, and clearing 0x20 there clears 0x2000.
  image[nt + 23] &= ~0x20;
  MemoryModule engine;
  ASSERT_TRUE(engine.load(image));
  const auto skin = carried_skin();
  EXPECT_NE(engine.find_export("SkinH_AttachRes"), 0u);
  // The export is found but the engine never initialised, which is reported apart from having no
  // engine at all.
  EXPECT_EQ(apply_skin(engine, skin, std::nullopt, 0, 0, 0), SKIN_NOT_READY);
  EXPECT_TRUE(styles_.empty());
  EXPECT_TRUE(engine.unload());
}

// The engine imports from SKIN_HOST_MODULE, so loading it depends on the host registry.
TEST_F(SkinEngineTest, EngineNeedsItsHostModule) {
  const auto image = skin_engine_image();
  MemoryModule engine;
  platform::unregister_host_module(SKIN_HOST_MODULE);
  EXPECT_FALSE(engine.load(image));  // its imports cannot be resolved
  // A host of another interface version: the entry point declines and the load fails.
  platform::register_host_module(
      SKIN_HOST_MODULE,
      {{"GetHostVersion", 1, 0, [](std::span<const std::uint32_t>) { return 2u; }},
       {"SetPaletteColor", 2, 2, [](std::span<const std::uint32_t>) { return 1u; }},
       {"SetStyleSheet", 3, 2, [](std::span<const std::uint32_t>) { return 1u; }}});
  // The failed load leaves no base address behind.
  EXPECT_FALSE(engine.load(image));
  EXPECT_EQ(engine.base_address(), 0u);
  platform::unregister_host_module(SKIN_HOST_MODULE);
  // Restores the real host, which later tests rely on.
  register_skin_host();
  ASSERT_TRUE(engine.load(image));
  EXPECT_EQ(apply_skin(engine, skin_data(), std::nullopt, 0, 0, 0), SKIN_APPLIED);
  EXPECT_TRUE(engine.unload());
  // Once unloaded, the module no longer offers the export, and the call reports no skin.
  EXPECT_EQ(apply_skin(engine, skin_data(), std::nullopt, 0, 0, 0), SKIN_UNAVAILABLE);
}

// The instruction counts are the same on every machine: the carried engine must keep
// far below the budget start-up gives it, or a slow skin would be mistaken for a
// runaway one.
TEST_F(SkinEngineTest, CarriedEngineStaysFarBelowTheCallBudget) {
  // Natively run calls leave no instruction count to check.
  if (platform::x86_machine_is_native()) GTEST_SKIP() << "native calls are not counted";
  // One hundredth of the default limit.
  const std::uint64_t margin = platform::DEFAULT_CALL_INSTRUCTION_LIMIT / 100;
  auto& machine = platform::x86_machine();
  MemoryModule engine;
  ASSERT_TRUE(engine.load(skin_engine_image()));
  // Loading ran the entry point on the machine, so last_call describes that call.
  EXPECT_EQ(machine.last_call().end, platform::CallEnd::RETURNED);
  EXPECT_LE(machine.last_call().instructions, margin) << "entry point";
  struct Case {
    const char* what;
    int hue, saturation, brightness;
  };
  // The second case makes all three shifts nonzero, so the shifting code runs too.
  const Case cases[] = {{"as carried", 0, 0, 0}, {"shifted", 180, 50, -50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(apply_skin(engine, skin_data(), std::nullopt, c.hue, c.saturation, c.brightness),
              SKIN_APPLIED);
    EXPECT_LE(machine.last_call().instructions, margin);
  }
  EXPECT_TRUE(engine.unload());
}

TEST_F(SkinEngineTest, StylesWithoutASinkGoNowhere) {
  // With the sink cleared, the engine still applies, but styles_ receives nothing. TearDown clears
  // the sink again.
  set_skin_style_sink({});
  EXPECT_EQ(apply_skin(skin_data(), std::nullopt, 0, 0, 0), SKIN_APPLIED);
  EXPECT_TRUE(styles_.empty());
}

// Without an engine (none carried, or one without the export) there is no skin, and
// nothing goes to the sink.
TEST(SkinWithoutEngineTest, NothingToAskMeansUnavailable) {
  std::vector<SkinStyle> styles;
  set_skin_style_sink([&](const SkinStyle& style) { styles.push_back(style); });

  // A default MemoryModule has nothing loaded, so there is no export to call.
  EXPECT_EQ(apply_skin(MemoryModule{}, skin_data(), std::nullopt, 0, 0, 0), SKIN_UNAVAILABLE);

  test::PeImage image;
  image.characteristics = test::PE_EXECUTABLE_IMAGE | test::PE_32BIT_MACHINE;
  image.text = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x18, 0x00};  // mov eax,1; ret 24
  image.has_exports = true;
  image.export_functions = {test::PE_TEXT_RVA};
  // The name only begins like the real export. Since lookup is exact, apply_skin finds nothing to
  // call.
  image.export_names = {{"SkinH_AttachResource", 0}};
  const auto bytes = image.build();
  MemoryModule other;
  ASSERT_TRUE(other.load(bytes));
  EXPECT_EQ(apply_skin(other, skin_data(), std::nullopt, 0, 0, 0), SKIN_UNAVAILABLE);
  other.unload();

  // Only when no image is carried does the global load fail.
  if (skin_engine_image().empty()) {
    EXPECT_FALSE(load_skin_engine());
    EXPECT_EQ(apply_skin(skin_data(), std::nullopt, 0, 0, 0), SKIN_UNAVAILABLE);
  }
  EXPECT_TRUE(styles.empty());
  // The sink's lambda refers to a local vector, so it must go before the test ends.
  set_skin_style_sink({});
}

// Engines whose SkinH_AttachRes does not return. The machine cuts the call off at its
// instruction budget; apply_skin reports no skin and the sink gets nothing, not even a
// style the engine completed before it went astray, so the window opens unskinned.
using EngineCode = void (*)(test::X86Code& code, const test::PeImage& image);

// sizeof counts the terminating NUL: the data keeps it, and the length handed over leaves it out.
constexpr char SHEET[] = "QWidget { color: #102030; }";

// SetPaletteColor(Window, 0x123456), then SetStyleSheet(SHEET): one complete style.
void hand_over_style(test::X86Code& code, const test::PeImage& image) {
  // Arguments are pushed right to left, so the call is SetPaletteColor(10, 0x123456), through the
  // first function of the first import.
  code.push_imm(0x123456).push_imm(10).call_import(image.import_slot(0, 0));
  // Likewise SetStyleSheet(sheet address, length), with the sheet in the data section.
  code.push_imm(sizeof SHEET - 1).push_address(test::PE_DATA_RVA).call_import(image.import_slot(0, 1));
}

// Builds a module with no entry point, whose only export, named SKIN_ATTACH_EXPORT, starts at the
// code that attach emits.
test::PeImage engine_image(EngineCode attach) {
  test::PeImage image;
  image.characteristics = test::PE_EXECUTABLE_IMAGE | test::PE_32BIT_MACHINE;  // no entry point
  image.imports = {{std::string(SKIN_HOST_MODULE), {{"SetPaletteColor"}, {"SetStyleSheet"}}}};
  image.data.assign(SHEET, SHEET + sizeof SHEET);
  test::X86Code code(image);
  // The export address is taken before any code is emitted, so it points at the first instruction.
  const std::uint32_t rva = code.here();
  attach(code, image);
  code.place_into(image);
  image.has_exports = true;
  image.export_functions = {rva};
  image.export_names = {{std::string(SKIN_ATTACH_EXPORT), 0}};
  return image;
}

TEST(SkinRunawayEngineTest, AnEngineThatDoesNotReturnGivesNoSkin) {
  if (platform::x86_machine_is_native()) GTEST_SKIP() << "native guest code runs unbounded";
  register_skin_host();
  auto& machine = platform::x86_machine();
  struct Case {
    const char* what;
    EngineCode attach;
    int expected;
    std::size_t styles;
  };
  const Case cases[] = {
      {"returns after one style (the control)",
       [](test::X86Code& code, const test::PeImage& image) {
         hand_over_style(code, image);
         code.mov_eax_imm(SKIN_APPLIED).ret(24);
       },
       SKIN_APPLIED, 1},
      {"loops before handing anything over",
       [](test::X86Code& code, const test::PeImage&) { code.jmp_self(); }, SKIN_UNAVAILABLE, 0},
      {"hands over a complete style, then loops",
       [](test::X86Code& code, const test::PeImage& image) {
         hand_over_style(code, image);
         code.jmp_self();
       },
       SKIN_UNAVAILABLE, 0},
      {"hands over styles forever",
       [](test::X86Code& code, const test::PeImage& image) {
         // Jumping back to top repeats the hand-over on every pass, until the instruction limit
         // stops the call.
         const std::uint32_t top = code.here();
         hand_over_style(code, image);
         code.jmp(top);
       },
       SKIN_UNAVAILABLE, 0},
  };
  // The limits are saved here and put back after the loop, so later calls get their usual budget.
  const platform::CallLimits saved = machine.call_limits();
  machine.set_call_limits(platform::CallLimits{100'000, std::chrono::milliseconds{0}});
  std::vector<SkinStyle> styles;
  set_skin_style_sink([&](const SkinStyle& style) { styles.push_back(style); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    styles.clear();
    const auto bytes = engine_image(c.attach).build();
    MemoryModule engine;
    ASSERT_TRUE(engine.load(bytes));
    EXPECT_EQ(apply_skin(engine, skin_data(), std::nullopt, 0, 0, 0), c.expected);
    // The control returns normally; every other case must end at the instruction limit.
    EXPECT_EQ(machine.last_call().end, c.expected == SKIN_APPLIED
                                           ? platform::CallEnd::RETURNED
                                           : platform::CallEnd::INSTRUCTION_LIMIT);
    ASSERT_EQ(styles.size(), c.styles);
    if (c.styles == 1) {
      // The colour and the role 10 arrive as pushed, with the group SKIN_GROUP_ALL.
      EXPECT_EQ(styles[0].palette, (std::vector<SkinPaletteColor>{{10, SKIN_GROUP_ALL, 0x123456}}));
      EXPECT_EQ(styles[0].style_sheet, SHEET);
    }
    EXPECT_TRUE(engine.unload());
  }
  machine.set_call_limits(saved);

  // The carried engine, loaded after the runaways, still applies its skin.
  if (!skin_engine_image().empty()) {
    styles.clear();
    MemoryModule engine;
    ASSERT_TRUE(engine.load(skin_engine_image()));
    EXPECT_EQ(apply_skin(engine, skin_data(), std::nullopt, 0, 0, 0), SKIN_APPLIED);
    EXPECT_EQ(styles.size(), 1u);
    EXPECT_TRUE(engine.unload());
  }
  set_skin_style_sink({});
}

TEST(SkinDataTest, CarriedSkinDataIsSheData) {
  const auto data = skin_data();
  // The data must at least hold a full header, and its first four bytes are the magic.
  ASSERT_GE(data.size(), static_cast<std::size_t>(SHE_HEADER_SIZE));
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), ".SHE");
}

}  // namespace
}  // namespace corvane
