/*
 * Draws line plots of float series into new 3-channel 8-bit images. A PlotManager keeps its
 * figures in a vector searched by name. Plot copies the caller's samples into a Series and adds it
 * to the named figure, creating that figure on first use. It also records that figure and series
 * as active, so Label and CalulatePlot act on the curve added last. Figure::CalcPlot recomputes
 * the value range and scales from all its series, then paints background, axis, legend and curves
 * in that order into a fresh image. The figure owns that image until GetPlottedImage hands it out.
 */
#include "imaging/quorvel/plots.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <opencv2/imgproc/imgproc_c.h>

namespace Quorvel {

namespace {

// Pixel coordinates far outside any image; keeps huge values from overflowing
// the integer conversion while the drawing routines still clip them.
constexpr double kCoordinateLimit = 1.0e6;

int NearestClamped(double v) {
  // NaN is the only value unequal to itself; it is mapped to 0 here because std::clamp would pass
  // it through unchanged.
  if (!(v == v)) return 0;
  v = std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
  return cvRound(v);  // halves to the even neighbour
}

}  // namespace

// ---------------------------------------------------------------- Series

Series::Series() : Count(0), Values(nullptr), AutoColor(true), Color(cvScalarAll(0)) { Clear(); }

// Deep copy: the new series gets its own array. A source with null Values or a non-positive Count
// yields an empty copy with Count 0, so Count always matches what Values holds.
Series::Series(const Series& other)
    : Count(0), Label(other.Label), Values(nullptr), AutoColor(other.AutoColor),
      Color(other.Color) {
  if (other.Values && other.Count > 0) {
    Values = new float[other.Count];
    std::memcpy(Values, other.Values, sizeof(float) * other.Count);
    Count = other.Count;
  }
}

Series& Series::operator=(const Series& other) {
  if (this == &other) return *this;
  // The new array is built before the old one is freed, so a failing allocation leaves this series
  // unchanged.
  float* copy = nullptr;
  if (other.Values && other.Count > 0) {
    copy = new float[other.Count];
    std::memcpy(copy, other.Values, sizeof(float) * other.Count);
  }
  delete[] Values;
  Values = copy;
  Count = copy ? other.Count : 0;
  Label = other.Label;
  AutoColor = other.AutoColor;
  Color = other.Color;
  return *this;
}

Series::~Series() { Clear(); }

void Series::Clear() {
  delete[] Values;
  Values = nullptr;
  Count = 0;
  AutoColor = true;
  Color = cvScalarAll(0);
  Label.clear();
}

void Series::SetData(int count, float* values) {
  // Clear also resets colour and label, so SetData must come before SetColor or setting Label, as
  // Plot does. A null array gives Count 0, and so does a negative count.
  Clear();
  Count = values ? std::max(count, 0) : 0;
  Values = values;
}

void Series::SetColor(int r, int g, int b, bool auto_color) {
  Color = cvScalar(std::max(b, 0), std::max(g, 0), std::max(r, 0), 0);
  AutoColor = auto_color;
}

void Series::SetColor(CvScalar color, bool auto_color) {
  Color = color;
  AutoColor = auto_color;
}

// ---------------------------------------------------------------- Figure

Figure::Figure(std::string name)
    : Image(nullptr), Name(std::move(name)), Width(100), Height(100), Border(30),
      BackgroundColor(cvScalar(255, 255, 255, 0)), AxisColor(cvScalar(0, 0, 0, 0)),
      TextColor(cvScalar(0, 0, 0, 0)), MaxY(0), MinY(0), ScaleY(0), MaxCount(0), OriginX(0),
      ScaleX(0), ColorIndex(0), Invert(false), Axis(true), Labels(true) {
  Series.reserve(10);
}

Figure::~Figure() = default;

void Figure::SetFigureSize(int width, int height) {
  Width = width;
  Height = height;
}
void Figure::SetBorderSize(int border) { Border = border; }
void Figure::SetInvertColors(bool invert) { Invert = invert; }
void Figure::SetAxisOnOff(bool on) { Axis = on; }
void Figure::SetLabelsOnOff(bool on) { Labels = on; }
std::string Figure::GetFigureName() const { return Name; }

Quorvel::Series* Figure::Add(const Quorvel::Series& series) {
  Series.push_back(series);
  return &Series.back();
}

void Figure::Clear() { Series.clear(); }

void Figure::Initialize() {
  if (Invert) {
    BackgroundColor = cvScalar(0, 0, 0, 0);
    AxisColor = TextColor = cvScalar(255, 255, 255, 0);
  } else {
    BackgroundColor = cvScalar(255, 255, 255, 0);
    AxisColor = TextColor = cvScalar(0, 0, 0, 0);
  }
  ColorIndex = 0;
  // With the default border of 30 a figure is at least 160 wide and 260 high; a requested 300 x
  // 200 plot is drawn 300 x 260.
  Width = std::max(Width, 2 * Border + 100);
  Height = std::max(Height, 2 * Border + 200);

  MaxY = FLT_MIN;  // the top of the range is never below 0
  MinY = FLT_MAX;
  MaxCount = 0;
  OriginX = 0;
  for (const Quorvel::Series& s : Series) {
    for (int i = 0; i < s.Count; ++i) {
      const float v = s.Values[i];
      // Infinite and NaN samples don't widen the range; DrawPlots leaves them as gaps.
      if (!std::isfinite(v)) continue;
      if (v < MinY) MinY = v;
      if (v > MaxY) MaxY = v;
    }
    // MaxCount is the length of the longest series, so series of different lengths share one x
    // scale.
    if (s.Count > MaxCount) MaxCount = static_cast<float>(s.Count);
  }
  if (MinY > MaxY) MinY = MaxY = 0;  // nothing to plot

  float range = MaxY - MinY;
  if (range <= 1e-9f) {
    // All values equal: widen the range around the value so that the curve
    // lies in the middle of the plot; a value at or near 0 gets a unit range.
    const float c = MaxY;
    // Example: every sample 5 gives MinY 2.5 and MaxY 7.5. Every sample 0 leaves MaxY at FLT_MIN,
    // so the range becomes about -0.5 to 0.5, as it does for a figure with no samples.
    const float half = c > 1e-6f ? 0.5f * c : 0.5f;
    MinY = c - half;
    MaxY = c + half;
    range = MaxY - MinY;
  }
  ScaleX = 1;
  // Example: width 300, border 30 and 240 samples give 1 pixel per sample; the last index, 239,
  // lands one step short of the right border. A single sample keeps scale 1.
  if (MaxCount > 1) ScaleX = static_cast<float>(Width - 2 * Border) / MaxCount;
  // The area between the borders spans the whole value range: height 260, border 30 and range 255
  // give about 0.78 pixel per unit.
  ScaleY = static_cast<float>(Height - 2 * Border) / range;
}

CvPoint Figure::PointOf(int index, float value) const {
  // y is flipped: MinY lands on row Height - Border and MaxY on row Border. Example with MinY 0,
  // MaxY 255, height 260, border 30: value 255 gives dy 200 and row 30.
  const float dx = (static_cast<float>(index) - OriginX) * ScaleX;
  const float dy = (value - MinY) * ScaleY;
  return cvPoint(Border + NearestClamped(dx), Height - Border - NearestClamped(dy));
}

void Figure::CalcPlot() {
  // Initialize must run first: the drawing steps read the scales and colours it sets, and it
  // restarts the colour cycle, so automatic colours repeat the same way on every redraw.
  Initialize();
  if (Image) cvReleaseImage(&Image);
  Image = cvCreateImage(cvSize(Width, Height), IPL_DEPTH_8U, 3);
  cvSet(Image, BackgroundColor);
  if (Axis) DrawAxis(Image);
  if (Labels) DrawLabels(Image, Width - 45, 15);
  // Curves are drawn last so they lie over the axis lines.
  DrawPlots(Image);
}

void Figure::DrawAxis(IplImage* image) {
  float a = MinY;
  // The horizontal axis sits at value 0 when the range includes it, otherwise at the bottom, MinY.
  if (MaxY > 0 && MinY <= 0) a = 0;
  const int row = Height - NearestClamped((a - MinY) * ScaleY) - Border;
  cvLine(image, cvPoint(Border, row), cvPoint(Width - Border, row), AxisColor, 1, 8);
  cvLine(image, cvPoint(Border, Height - Border), cvPoint(Border, Border), AxisColor, 1, 8);

  CvFont font;
  cvInitFont(&font, CV_FONT_HERSHEY_PLAIN, 0.55, 0.7, 0, 1, CV_AA);
  const int b = Border;
  // Values too long for the 15-byte field are cut to their first 14 characters.
  char text[15];
  // Top and bottom values are printed only when more than 5% of the range away from the axis
  // value, so they don't overlap its label. Example: range 0 to 255 puts the axis at 0; 255 is
  // printed, the bottom 0 is not, since 0 is not above 12.75.
  if ((MaxY - MinY) * 0.05f < MaxY - a) {
    std::snprintf(text, sizeof text, "%.1f", MaxY);
    cvPutText(image, text, cvPoint(b / 5, b - 5), &font, TextColor);
  }
  if ((MaxY - MinY) * 0.05f < a - MinY) {
    std::snprintf(text, sizeof text, "%.1f", MinY);
    cvPutText(image, text, cvPoint(b / 5, Height - b + 10), &font, TextColor);
  }
  std::snprintf(text, sizeof text, "%.1f", a);
  cvPutText(image, text, cvPoint(b / 5, row + 5), &font, TextColor);
  std::snprintf(text, sizeof text, "%.0f", MaxCount);
  // Right-aligns the sample count at the axis end, allowing about 6 pixels per character of this
  // font.
  cvPutText(image, text, cvPoint(Width - 6 * static_cast<int>(std::strlen(text)) - b, row + 10),
            &font, TextColor);
  std::snprintf(text, sizeof text, "%.0f", OriginX);
  cvPutText(image, text, cvPoint(b, row + 10), &font, TextColor);
}

void Figure::DrawLabels(IplImage* image, int x, int y) {
  if (!image) return;
  CvFont font;
  cvInitFont(&font, CV_FONT_HERSHEY_PLAIN, 0.55, 1.0, 0, 1, CV_AA);
  // Entries start near the top right (CalcPlot passes Width - 45 and 15) and go down 12 pixels
  // each; series without a label take no slot.
  int cy = y - 4;
  for (const Quorvel::Series& s : Series) {
    if (s.Label.empty()) continue;
    cvLine(image, cvPoint(x, cy), cvPoint(x + 15, cy), s.Color, 2, CV_AA);
    cvPutText(image, s.Label.c_str(), cvPoint(x + 20, cy + 4), &font, s.Color);
    cy += 12;
  }
}

void Figure::DrawPlots(IplImage* image) {
  for (Quorvel::Series& s : Series) {
    // A series on automatic colour takes the next cycle colour each time the figure is drawn; a
    // fixed colour is kept.
    if (s.AutoColor) s.Color = GetAutoColor();
    bool have_previous = false;
    CvPoint previous = cvPoint(0, 0);
    for (int i = 0; i < s.Count; ++i) {
      if (!std::isfinite(s.Values[i])) {  // a gap in the curve
        have_previous = false;
        continue;
      }
      const CvPoint p = PointOf(i, s.Values[i]);
      cvCircle(image, p, 1, s.Color, 1, 8);
      // Lines join only consecutive finite samples, so a non-finite sample breaks the curve and an
      // isolated sample shows as its circle alone.
      if (have_previous) cvLine(image, previous, p, s.Color, 1, CV_AA);
      previous = p;
      have_previous = true;
    }
  }
}

CvScalar Figure::GetAutoColor() {
  static const int kCycle[10][3] = {{200, 200, 200}, {255, 60, 60},  {60, 255, 60},
                                    {40, 60, 255},   {210, 210, 0},  {0, 210, 180},
                                    {180, 0, 210},   {185, 0, 0},    {0, 185, 0},
                                    {0, 0, 185}};
  int index = ColorIndex;
  // Trace: Initialize sets ColorIndex 0, which gives entry 0; then entries 1 to 9 follow, and
  // ColorIndex 10 falls back to entry 0. Entries are passed to cvScalar as they stand, channel 0
  // first.
  if (index < 1 || index > 9) index = 0;
  ColorIndex = index + 1;  // after 0 or 10 and above the cycle starts again at 1
  return cvScalar(kCycle[index][0], kCycle[index][1], kCycle[index][2], 0);
}

// ---------------------------------------------------------------- PlotManager

PlotManager::PlotManager() : ActiveFigure(nullptr), ActiveSeries(nullptr) {}

PlotManager::~PlotManager() {
  // The registry's figures are the only owners of images not handed out.
  for (Figure& f : Figures) {
    // Images already taken by GetPlottedImage were nulled in their figure and are not released
    // here.
    if (f.Image) cvReleaseImage(&f.Image);
  }
}

void PlotManager::Plot(std::string name, const float* values, int count, int step, int r, int g,
                       int b) {
  if (count <= 0 || !values) return;
  if (step < 1) step = 1;
  float* copy = new float[count];
  // Samples are read at i * step, so the source must hold at least (count - 1) * step + 1 floats.
  // From SetData on, the copy belongs to the series s.
  for (int i = 0; i < count; ++i) copy[i] = values[static_cast<size_t>(i) * step];
  Quorvel::Series s;
  s.SetData(count, copy);
  // Any positive component fixes the colour; all three zero or negative leave the series on
  // automatic colour.
  if (r > 0 || g > 0 || b > 0) s.SetColor(r, g, b, false);

  Figure* figure = FindFigure(name);
  // Figures are found by exact name; the first Plot for a name creates its figure with the default
  // size and settings.
  if (!figure) {
    Figures.emplace_back(name);
    figure = FindFigure(name);
  }
  ActiveFigure = figure;
  // The figure stores its own copy of s, whose array is freed when s goes out of scope. The active
  // pointers now name this figure and its newest series, for Label and CalulatePlot.
  ActiveSeries = figure->Add(s);
}

void PlotBytes(PlotManager& manager, std::string name, const unsigned char* values, int count,
               int step, int r, int g, int b) {
  if (count <= 0 || !values) return;
  if (step < 1) step = 1;
  // Only the bytes the series takes are read: a channel of an image row
  // starts inside a pixel, and count x step bytes from there would run past
  // the end of the row.
  float* temporary = new float[count];
  for (int i = 0; i < count; ++i) temporary[i] = values[static_cast<size_t>(i) * step];
  // Plot copies the values again, so the temporary array is freed here.
  manager.Plot(std::move(name), temporary, count, 1, r, g, b);
  delete[] temporary;
}

void PlotManager::Label(std::string label) {
  if (!ActiveSeries || !ActiveFigure) return;
  ActiveSeries->Label = std::move(label);
  // Each label redraws the active figure at once, with the settings it holds at that moment.
  ActiveFigure->CalcPlot();
}

void PlotManager::mLabel(std::string label) { Label(std::move(label)); }

void PlotManager::CalulatePlot() {
  if (ActiveFigure) ActiveFigure->CalcPlot();
}

void PlotManager::mClear(std::string name) {
  if (Figure* f = FindFigure(name)) {
    f->Clear();
    // ActiveFigure stays set, so a later CalulatePlot draws the now empty figure.
    if (ActiveFigure == f) ActiveSeries = nullptr;  // its series are gone
  }
}

IplImage* PlotManager::GetPlottedImage(std::string name) {
  Figure* f = FindFigure(name);
  if (!f) return nullptr;
  IplImage* image = f->Image;
  // Nulling the figure's pointer hands ownership to the caller: neither a redraw nor the manager's
  // destructor releases this image.
  f->Image = nullptr;
  return image;
}

void PlotManager::SetPlotSize(std::string name, int width, int height) {
  if (Figure* f = FindFigure(name)) f->SetFigureSize(width, height);
}
void PlotManager::SetBorderSize(std::string name, int border) {
  if (Figure* f = FindFigure(name)) f->SetBorderSize(border);
}
void PlotManager::SetInvertPlotColor(std::string name, bool invert) {
  if (Figure* f = FindFigure(name)) f->SetInvertColors(invert);
}
void PlotManager::SetAxisOnOff(std::string name, bool on) {
  if (Figure* f = FindFigure(name)) f->SetAxisOnOff(on);
}
void PlotManager::SetLabelsOnOff(std::string name, bool on) {
  if (Figure* f = FindFigure(name)) f->SetLabelsOnOff(on);
}

Figure* PlotManager::FindFigure(const std::string& name) {
  for (Figure& f : Figures) {
    // Linear search by exact name.
    if (f.Name == name) return &f;
  }
  return nullptr;
}

}  // namespace Quorvel
