// gzip and Base64 against zlib itself, the decompression cap, and the protection of stored settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "interop/tarnwick/krvCodec.h"
#include "interop/tarnwick/krvTarnUtils.h"
#include "support/TestEnv.h"

namespace krv {
namespace {

// Sets the product's gzip and Base64 code against zlib in both directions, then checks how
// settings are sealed under a key file. Bad compressed input gives an empty text, while a sealed
// value that cannot be opened throws ETarnwickException. The sealing tests share the
// TarnUtilsCrypt fixture, which points QUELBIX_KEY_FILE into a temporary folder so the user's own
// key stays untouched. The key path is looked up at each call, which lets a test change the
// variable and go on with the same object.
const auto Sample = &test::SampleText;

// Reads a gzip file with zlib's own gz reader.
std::string GunzipFile(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  std::string out;
  char buf[4096];
  // Signed, because gzread returns -1 on an error; the loop stops on that as it does on 0 at the
  // end of the data.
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  return out;
}

void GzipFile(const std::string& path, const std::string& data) {
  // The 9 asks zlib for its strongest compression level.
  gzFile f = gzopen(path.c_str(), "wb9");
  gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
  gzclose(f);
}

// The cases run from the smallest to the largest: nothing, one byte, multi-byte UTF-8, a real
// document and a long repetitive text.
std::string Texts(int i) {
  switch (i) {
    case 0: return "";
    case 1: return "a";
    case 2: return "Ação ç ü – €";
    case 3: return Sample("nfe_layout4_com_prot.xml");
    // 200003 bytes, well past the 4096-byte buffer of GunzipFile. The "fim" at the end shows that
    // the tail is not lost.
    default: return std::string(200000, 'x') + "fim";
  }
}

TEST(TarnUtilsCodec, GzipAndBase64RoundTripsReadableByZlib) {
  test::TempDir tmp;
  TkrvTarnUtils u;
  for (int i = 0; i < 5; ++i) {
    const std::string text = Texts(i);
    // Our gzip, read by zlib.
    rtl::WriteBinaryFile(tmp / "ours.gz", u.GZipString(text));
    EXPECT_EQ(GunzipFile(tmp / "ours.gz"), text) << i;
    // zlib's gzip, read by us, raw and in Base64.
    GzipFile(tmp / "zlib.gz", text);
    const std::string zipped = rtl::ReadBinaryFile(tmp / "zlib.gz");
    // An empty result is also what DecompressBase64Gz gives for bad input, so for the empty text
    // it could not tell success from failure.
    if (!text.empty()) {
      // With false as the second argument the input is taken as raw bytes; left out, it is taken
      // as Base64.
      EXPECT_EQ(u.DecompressBase64Gz(zipped, false), text) << i;
      EXPECT_EQ(u.DecompressBase64Gz(u.EncodeBase64(zipped)), text) << i;
      EXPECT_EQ(u.DecompressBase64Gz(u.CompressBase64Gz(text)), text) << i;
    }
    // Holds byte for byte, so the gzip output must not vary between two calls on the same text,
    // for instance through a time stamp in its header.
    EXPECT_EQ(u.CompressBase64Gz(text), u.EncodeBase64(u.GZipString(text)));
  }
  // A zlib stream (not gzip) is read too.
  const std::string text = Texts(3);
  // compressBound gives the worst-case size for the buffer. compress2 then overwrites size with
  // the length really used, and the resize below drops the unused zeros.
  uLongf size = compressBound(text.size());
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
  z.resize(size);
  EXPECT_EQ(u.DecompressBase64Gz(z, false), text);
}

// The vectors cover the three possible remainders of the length by 3: "foo" needs no padding, "fo"
// one sign and "f" two.
TEST(TarnUtilsCodec, Base64MatchesTheStandardVectors) {
  TkrvTarnUtils u;
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(u.EncodeBase64(plain), encoded);
    std::string back;
    EXPECT_TRUE(tarncodec::Base64Decode(encoded, back));
    EXPECT_EQ(back, plain);
  }
  std::string back;
  EXPECT_TRUE(tarncodec::Base64Decode("Zm9v\r\nYmFy", back));  // line breaks as peers send them
  EXPECT_EQ(back, "foobar");
  // Three digits carry 18 bits, enough for two whole bytes with 2 bits left over, so the missing
  // "=" loses nothing.
  EXPECT_TRUE(tarncodec::Base64Decode("Zm8", back));  // padding left out
  EXPECT_EQ(back, "fo");
  // In order: a character outside the alphabet, a digit after padding, a single digit that holds 6
  // bits and so no whole byte, the same as a fifth digit after a full group, and padding in the
  // middle.
  for (const char* bad : {"Zm9v!", "Zg=a", "Z===", "Zm9vY", "Zm9=v"}) EXPECT_FALSE(tarncodec::Base64Decode(bad, back)) << bad;
}

TEST(TarnUtilsCodec, HexIsTwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(tarncodec::HexEncode(""), "");
  // The explicit length 4 is needed because the first byte is zero; taken as a C string, the
  // literal would be empty. The byte 0x0f must keep its leading zero and give "0f".
  EXPECT_EQ(tarncodec::HexEncode(std::string("\x00\x0f\xa5\xff", 4)), "000fa5ff");
}

TEST(TarnUtilsCodec, BadInputGivesAnEmptyText) {
  TkrvTarnUtils u;
  const std::string good = u.GZipString("<a>texto</a>");
  // Each case fails at a later stage: nothing to read, not Base64, Base64 of something else, a
  // gzip stream that ends early, and a valid ten-byte gzip header followed by data that does not
  // unpack.
  const std::string cases[] = {"",
                               "isto não é base64 !",
                               u.EncodeBase64("not gzip at all"),
                               u.EncodeBase64(good.substr(0, good.size() / 2)),  // cut short
                               u.EncodeBase64(good.substr(0, 10) + std::string(20, 'x'))};
  for (const std::string& c : cases) EXPECT_EQ(u.DecompressBase64Gz(c), "") << c;
  // The same object still unpacks good input after all the failures.
  EXPECT_EQ(u.DecompressBase64Gz(good, false), "<a>texto</a>");
}

TEST(TarnUtilsCodec, OversizedStreamIsCutOffAtTheCap) {
  // 65 MiB of zeros pack into some 64 KiB: a small peer answer that would unpack beyond the cap.
  const std::string bomb = tarncodec::Gzip(std::string(TkrvTarnUtils::MaxDecompressedSize + 1024 * 1024, '0'));
  // Shows that the packed input is small, so the refusal below comes from the unpacked size and
  // not from the size of what was sent.
  ASSERT_LT(bomb.size(), 200000u);
  TkrvTarnUtils u;
  EXPECT_EQ(u.DecompressBase64Gz(u.EncodeBase64(bomb)), "");

  std::string out;
  // The limit is inclusive: 1000 bytes are too many for 999 and fit in 1000. When refused, out is
  // left empty and not holding the first 999 bytes.
  EXPECT_EQ(tarncodec::Inflate(tarncodec::Gzip(std::string(1000, 'x')), 999, out),
            tarncodec::TInflateResult::irTooLarge);
  EXPECT_EQ(out, "");
  EXPECT_EQ(tarncodec::Inflate(tarncodec::Gzip(std::string(1000, 'x')), 1000, out), tarncodec::TInflateResult::irOk);
  EXPECT_EQ(out.size(), 1000u);
}

TEST(TarnUtilsCodec, DecompressSavesTheTextWhenAsked) {
  test::TempDir tmp;
  TkrvTarnUtils u;
  const std::string nfe = Sample("nfe_layout4_com_prot.xml");
  // The file is written after unpacking has succeeded, so the failing call below returns an empty
  // text and creates no file.
  EXPECT_EQ(u.DecompressBase64Gz(u.CompressBase64Gz(nfe), true, tmp / "x-nfe.xml"), nfe);
  EXPECT_EQ(rtl::ReadBinaryFile(tmp / "x-nfe.xml"), nfe);
  EXPECT_EQ(u.DecompressBase64Gz("bad", true, tmp / "bad.xml"), "");
  EXPECT_FALSE(rtl::FileExists(tmp / "bad.xml"));
}

// ---- protected settings ------------------------------------------------------------------------------------

class TarnUtilsCrypt : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("QUELBIX_KEY_FILE");
    // Copied into a string because the pointer from getenv may no longer be valid after the setenv
    // below.
    FOldKeyFile = old ? old : "";
    FHadKeyFile = old != nullptr;
    // The keys folder does not exist yet, so the code under test has to create both the folder and
    // the file.
    setenv("QUELBIX_KEY_FILE", (FTmp / "keys/settings.key").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set before is removed and not set to empty, since the two states
    // differ for whoever reads it next.
    if (FHadKeyFile) setenv("QUELBIX_KEY_FILE", FOldKeyFile.c_str(), 1);
    else unsetenv("QUELBIX_KEY_FILE");
  }
  test::TempDir FTmp;
  std::string FOldKeyFile;
  bool FHadKeyFile = false;
};

TEST_F(TarnUtilsCrypt, RoundTripsUnderAKeyFileCreatedPrivate) {
  TkrvTarnUtils u;
  // A short value, one with accents and symbols, a long one, and one with a zero byte inside,
  // whose length 3 must survive sealing and opening.
  for (const std::string& value : std::vector<std::string>{"1234", "Senha com acentuação e símbolos !@#$%&*()",
                                                        std::string(5000, 'k'), std::string("a\0b", 3)}) {
    const std::string sealed = u.Encrypt(value);
    EXPECT_EQ(sealed.rfind("enc:", 0), 0u);
    EXPECT_EQ(sealed.find(value), std::string::npos);
    EXPECT_EQ(u.Decrypt(sealed), value);
    EXPECT_NE(u.Encrypt(value), sealed) << "a fresh nonce every time";
  }
  struct stat st {};
  ASSERT_EQ(stat((FTmp / "keys/settings.key").c_str(), &st), 0);
  // The file must have exactly owner read and write. For the folder, further down, it is enough
  // that group and others have no rights.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((FTmp / "keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // Empty stays empty; a value without the prefix is plain text from an older file.
  EXPECT_EQ(u.Encrypt(""), "");
  EXPECT_EQ(u.Decrypt(""), "");
  EXPECT_EQ(u.Decrypt("1234"), "1234");
}

TEST_F(TarnUtilsCrypt, TamperedOrForeignValuesFailClearly) {
  TkrvTarnUtils u;
  const std::string sealed = u.Encrypt("PIN-1234");
  std::string flipped = sealed;
  // The prefix "enc:" takes positions 0 to 3, so position 10 lies in the sealed part. Choosing
  // between A and B guarantees that the character really changes.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // One changed character, four cut from the end, nothing after the prefix, and two short made-up
  // bodies. All must give the same message, whatever the cause.
  const std::string cases[] = {flipped, sealed.substr(0, sealed.size() - 4), "enc:", "enc:!!!!", "enc:AAAA"};
  for (const std::string& c : cases) {
    try {
      u.Decrypt(c);
      ADD_FAILURE() << "opened: " << c;
    } catch (const ETarnwickException& e) {
      EXPECT_NE(std::string(e.what()).find("Não foi possível decifrar"), std::string::npos) << e.what();
    }
  }
  // Another installation's key does not open it.
  setenv("QUELBIX_KEY_FILE", (FTmp / "other.key").c_str(), 1);
  // First use of other.key: Encrypt creates it, and the value sealed under the first key then no
  // longer opens.
  EXPECT_EQ(u.Decrypt(u.Encrypt("x")), "x");
  EXPECT_THROW(u.Decrypt(sealed), ETarnwickException);
  // Without a key file nothing can be opened, and none is made up.
  setenv("QUELBIX_KEY_FILE", (FTmp / "missing.key").c_str(), 1);
  EXPECT_THROW(u.Decrypt(sealed), ETarnwickException);
  // Encrypt creates a missing key but Decrypt must not: a new key could not open a value sealed
  // under another one.
  EXPECT_FALSE(rtl::FileExists(FTmp / "missing.key"));
}

TEST_F(TarnUtilsCrypt, DefaultKeyFileLiesInTheUserConfigurationFolder) {
  // Without the variable the default path applies; TearDown puts the old value back.
  unsetenv("QUELBIX_KEY_FILE");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string keepXdg = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", (FTmp / "config").c_str(), 1);
  TkrvTarnUtils u;
  EXPECT_EQ(u.Decrypt(u.Encrypt("segredo")), "segredo");
  EXPECT_TRUE(rtl::FileExists(FTmp / "config/quelbix/settings.key"));
  // Restored by hand because the fixture looks after QUELBIX_KEY_FILE alone. The checks above are
  // EXPECT, so a failed one still reaches this line.
  if (oldXdg) setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(TarnUtilsCrypt, ABrokenKeyFileIsReported) {
  rtl::ForceDirectories(FTmp / "keys");
  rtl::WriteTextFile(FTmp / "keys/settings.key", "not a key");
  TkrvTarnUtils u;
  // Encrypt makes a key when the file is missing, but a file that exists and holds no usable key
  // is an error.
  EXPECT_THROW(u.Encrypt("x"), ETarnwickException);
}

}  // namespace
}  // namespace krv
