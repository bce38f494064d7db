#pragma once
// Line plots of number series drawn into 3-channel 8-bit images: a Series is
// one curve, a Figure one plot with axes, value labels and a legend, and a
// PlotManager a registry of figures found by name.
#include <string>
#include <vector>

#include <opencv2/core/core_c.h>

namespace Quorvel {

class Series {
 public:
  Series();
  Series(const Series& other);
  Series& operator=(const Series& other);
  ~Series();

  // Releases the values; count 0, automatic colour, black, no label.
  void Clear();
  // Takes over values (allocated with new[]) and count.
  void SetData(int count, float* values);
  // Stores (b, g, r); negative components become 0.
  void SetColor(int r, int g, int b, bool auto_color);
  void SetColor(CvScalar color, bool auto_color);

  int Count;
  std::string Label;  // empty: no legend entry
  float* Values;      // owned
  bool AutoColor;     // take the figure's next cycle colour at every drawing
  CvScalar Color;     // channel 0 first
};

class Figure {
 public:
  explicit Figure(std::string name);
  // A copy copies the series and refers to the same plot image.
  Figure(const Figure& other) = default;
  Figure& operator=(const Figure& other) = default;
  // Releases the series, not the plot image (copies may share it).
  ~Figure();

  void SetFigureSize(int width, int height);
  void SetBorderSize(int border);
  void SetInvertColors(bool invert);
  void SetAxisOnOff(bool on);
  void SetLabelsOnOff(bool on);
  std::string GetFigureName() const;

  Quorvel::Series* Add(const Quorvel::Series& series);
  void Clear();
  // Draws into a new plot image (the previous one is released).
  void CalcPlot();
  void DrawLabels(IplImage* image, int x, int y);

  IplImage* Image;  // the last drawn plot, until handed out
  std::string Name;
  int Width;
  int Height;
  int Border;
  CvScalar BackgroundColor;
  CvScalar AxisColor;
  CvScalar TextColor;
  std::vector<Quorvel::Series> Series;
  float MaxY;
  float MinY;
  float ScaleY;
  float MaxCount;
  float OriginX;
  float ScaleX;
  int ColorIndex;
  bool Invert;
  bool Axis;
  bool Labels;

 private:
  void Initialize();
  CvScalar GetAutoColor();
  void DrawAxis(IplImage* image);
  void DrawPlots(IplImage* image);
  CvPoint PointOf(int index, float value) const;
};

class PlotManager;
// Plots count bytes taken every step bytes from values as a series of the
// named figure.
void PlotBytes(PlotManager& manager, std::string name, const unsigned char* values, int count,
               int step, int r, int g, int b);

class PlotManager {
 public:
  PlotManager();
  PlotManager(const PlotManager&) = delete;
  PlotManager& operator=(const PlotManager&) = delete;
  // Releases the figures and the plot images they still hold.
  ~PlotManager();

  void mLabel(std::string label);
  void CalulatePlot();
  void mClear(std::string name);
  // The caller takes the image over; nullptr when there is no such figure or
  // it has not drawn.
  IplImage* GetPlottedImage(std::string name);
  void SetPlotSize(std::string name, int width, int height);
  void SetBorderSize(std::string name, int border);
  void SetInvertPlotColor(std::string name, bool invert);
  void SetAxisOnOff(std::string name, bool on);
  void SetLabelsOnOff(std::string name, bool on);

  Figure* ActiveFigure;
  std::vector<Figure> Figures;
  Quorvel::Series* ActiveSeries;

 private:
  friend void PlotBytes(PlotManager&, std::string, const unsigned char*, int, int, int, int, int);
  void Plot(std::string name, const float* values, int count, int step, int r, int g, int b);
  void Label(std::string label);
  Figure* FindFigure(const std::string& name);
};

}  // namespace Quorvel
