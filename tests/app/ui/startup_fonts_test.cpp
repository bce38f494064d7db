// The toolkit's sans faces are drawn in Liberation Sans (Arial's metrics,
// for which the dialogs are laid out) where that family is installed, and
// stay the toolkit's default where it is not. No display is needed.
#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/ui/startup.h"
#include "platform/fonts.h"

namespace {

constexpr std::array<Fl_Font, 4> kSansFaces = {FL_HELVETICA, FL_HELVETICA_BOLD,
                                               FL_HELVETICA_ITALIC, FL_HELVETICA_BOLD_ITALIC};

// The toolkit's font table as it was, put back after each test.
class SansFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Fl_Font f = 0; f < FL_FREE_FONT; ++f) before_[f] = Fl::get_font(f);
  }
  void TearDown() override {
    for (Fl_Font f = 0; f < FL_FREE_FONT; ++f) Fl::set_font(f, before_[f]);
    unsetenv("FONTCONFIG_FILE");
    FcInitReinitialize();
  }
  std::array<const char*, FL_FREE_FONT> before_{};
};

TEST_F(SansFaces, AreLiberationSansWhereItIsInstalled) {
  // The program's set-up installs it.
  ASSERT_TRUE(platform::FontFamilyInstalled("Liberation Sans"));
  UseArialMetricFonts();
  EXPECT_STREQ(Fl::get_font(FL_HELVETICA), " Liberation Sans");
  EXPECT_STREQ(Fl::get_font(FL_HELVETICA_BOLD), "BLiberation Sans");
  EXPECT_STREQ(Fl::get_font(FL_HELVETICA_ITALIC), "ILiberation Sans");
  EXPECT_STREQ(Fl::get_font(FL_HELVETICA_BOLD_ITALIC), "PLiberation Sans");
  // The other faces (mono, serif, symbol) stay as they were.
  for (Fl_Font f = 0; f < FL_FREE_FONT; ++f) {
    if (f < FL_HELVETICA || f > FL_HELVETICA_BOLD_ITALIC) {
      EXPECT_STREQ(Fl::get_font(f), before_[f]) << "face " << f;
    }
  }
}

TEST_F(SansFaces, StayTheToolkitsDefaultWithoutIt) {
  // The system's font configuration with the Liberation fonts left out,
  // as on a machine without them.
  char folder[] = "/tmp/sorvane-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string conf = std::string(folder) + "/fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                         "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                         "  <selectfont><rejectfont>\n"
                         "    <glob>/usr/share/fonts/truetype/liberation*</glob>\n"
                         "  </rejectfont></selectfont>\n</fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  ASSERT_TRUE(FcInitReinitialize());
  EXPECT_TRUE(platform::FontFamilyInstalled("DejaVu Sans"));
  // fontconfig would match another font for any name: only the family
  // itself counts.
  EXPECT_FALSE(platform::FontFamilyInstalled("Liberation Sans"));
  UseArialMetricFonts();
  for (Fl_Font f : kSansFaces) EXPECT_STREQ(Fl::get_font(f), before_[f]) << "face " << f;
  EXPECT_EQ(std::system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);
}

}  // namespace
