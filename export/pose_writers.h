#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "export/camera.h"
#include "export/command_line.h"

namespace photo2eo {

// One photograph as it is exported.
struct ExportedPose {
  std::string_view name;      // the image's name
  Vector3 position;           // easting, northing, height, less the origin
  Matrix3 camera_to_world{};  // see camera.h; not for the table of angles
  Vector3 angles_in_degrees;  // omega, phi, kappa
};

// `value` as the shortest text in fixed notation that reads back as the
// same double, appended to `text`; no negative zero.
void append_number(std::string& text, double value);

// "X Y Z", each as append_number() writes it.
std::string position_text(const Vector3& position);

// Writes the photographs in one format, each as it comes, to borrowed
// streams; finish() closes what the format opened.
class PoseWriter {
 public:
  virtual ~PoseWriter() = default;
  virtual void write(const ExportedPose& pose) = 0;
  virtual void finish() = 0;
};

// A COLMAP text model: one pinhole camera, the images with no 2-D points,
// no 3-D points, and the origin in a file of its own.
class ColmapWriter final : public PoseWriter {
 public:
  ColmapWriter(std::ostream& cameras, std::ostream& images,
               std::ostream& points, std::ostream& origin,
               const PinholeCamera& camera, const Vector3& origin_value);
  void write(const ExportedPose& pose) override;
  void finish() override {}

 private:
  std::ostream& images_;
  std::string line_;
  unsigned long long next_id_ = 1;
};

// The transforms.json of NeRF tools: camera to world in their camera frame,
// which is the photogrammetric one, with the origin given back by
// applied_transform.
class TransformsWriter final : public PoseWriter {
 public:
  TransformsWriter(std::ostream& out, const PinholeCamera& camera,
                   const Vector3& origin_value);
  void write(const ExportedPose& pose) override;
  void finish() override;

 private:
  std::ostream& out_;
  std::string text_;
  bool first_ = true;
};

// name,x,y,z,omega,phi,kappa: positions as they are, angles in degrees.
class OpkCsvWriter final : public PoseWriter {
 public:
  explicit OpkCsvWriter(std::ostream& out);
  void write(const ExportedPose& pose) override;
  void finish() override {}

 private:
  std::ostream& out_;
  std::string line_;
};

// `text` as a JSON string, quotes included, appended to `out`; `text` is
// UTF-8.
void append_json_string(std::string& out, std::string_view text);

}  // namespace photo2eo
