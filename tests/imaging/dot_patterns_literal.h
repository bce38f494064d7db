#pragma once
// Dot Patterns as its description reads, cell by cell: the cell's mean
// colour through the library's mean and set, one anti-aliased disc per cell
// through the library's circle, the mask stretched to 0..1, the product
// rounded back. The reference of the fast form in the tests and benchmark.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

inline cv::Mat DotPatternsLiteral(const cv::Mat& image, int d) {
  cv::Mat mosaic = cv::Mat::zeros(image.size(), image.type());
  cv::Mat mask = cv::Mat::zeros(image.size(), CV_8UC1);
  for (int y = 0; y < image.rows; y += d)
    for (int x = 0; x < image.cols; x += d) {
      const cv::Rect cell = cv::Rect(x, y, d, d) & cv::Rect(0, 0, image.cols, image.rows);
      mosaic(cell).setTo(cv::mean(image(cell)));
      cv::circle(mask, cv::Point(x + d / 2, y + d / 2), d / 2 - 1, cv::Scalar(255), cv::FILLED,
                 cv::LINE_AA);
    }
  cv::Mat k, m, product, out;
  cv::normalize(mask, k, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
  cv::Mat k3;
  cv::merge(std::vector<cv::Mat>{k, k, k}, k3);
  mosaic.convertTo(m, CV_32F);
  cv::multiply(m, k3, product);
  product.convertTo(out, image.depth());
  return out;
}
