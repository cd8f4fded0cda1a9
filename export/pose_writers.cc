/*
 * Writers for three pose formats, plus fixed-notation numbers and JSON strings. Each writer writes
 * its header in the constructor, one record per write(), and a closing in finish(), where only
 * TransformsWriter has something to close. Each write builds its record in a reused member string
 * and sends it to the stream in one insertion.
 */
#include "export/pose_writers.h"

#include <charconv>

#include "common/text_fields.h"

namespace photo2eo {

// to_chars with a format but no precision gives the shortest text that reads back exactly. 400
// bytes hold the longest fixed text of a double, such as the smallest subnormal, whose shortest
// form needs over 320 digits after the point. Adding 0.0 turns -0.0 into +0.0, so "0" is written.
void append_number(std::string& text, double value) {
  // Fixed notation: 500000, never 5e+05, in a table a person reads too.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0,
                                    std::chars_format::fixed);
  text.append(buffer, result.ptr);
}

std::string position_text(const Vector3& position) {
  std::string text;
  for (const double v : position) {
    if (!text.empty()) {
      text += ' ';
    }
    append_number(text, v);
  }
  return text;
}

// PINHOLE takes fx, fy, cx and cy, so the one focal length is written for both. The origin goes
// both into a comment in images.txt and on its own into the origin stream.
ColmapWriter::ColmapWriter(std::ostream& cameras, std::ostream& images,
                           std::ostream& points, std::ostream& origin,
                           const PinholeCamera& camera,
                           const Vector3& origin_value)
    : images_(images) {
  std::string line =
      "# Camera list with one line of data per camera:\n"
      "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
      "# Number of cameras: 1\n"
      "1 PINHOLE ";
  line.append(std::to_string(camera.width))
      .append(" ")
      .append(std::to_string(camera.height));
  for (const double p : {camera.focal, camera.focal, camera.cx, camera.cy}) {
    line += ' ';
    append_number(line, p);
  }
  line += '\n';
  cameras << line;

  const std::string origin_text = position_text(origin_value);
  images << "# Image list with two lines of data per image:\n"
            "#   IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\n"
            "#   POINTS2D[] as (X, Y, POINT3D_ID)\n"
            "# Positions less the origin "
         << origin_text << " (origin.txt)\n";
  points << "# 3D point list with one line of data per point:\n"
            "#   POINT3D_ID, X, Y, Z, R, G, B, ERROR, TRACK[] as "
            "(IMAGE_ID, POINT2D_IDX)\n"
            "# Number of points: 0\n";
  origin << origin_text << '\n';
}

// The rotation is world to image frame as a quaternion, and the translation is -R C, where C is
// the origin-relative position. Image ids count up from 1. The empty second line stands for an
// image with no 2-D points.
void ColmapWriter::write(const ExportedPose& pose) {
  const Matrix3 r = world_to_image_frame(pose.camera_to_world);
  const auto q = quaternion(r);
  const Vector3 rc = times(r, pose.position);
  line_ = std::to_string(next_id_++);
  for (const double v : {q[0], q[1], q[2], q[3], -rc[0], -rc[1], -rc[2]}) {
    line_ += ' ';
    append_number(line_, v);
  }
  line_.append(" 1 ").append(pose.name).append("\n\n");
  images_ << line_;
}

// applied_transform is a 3x4 matrix: identity with the negated origin as its last column, so that
// origin {1, 2, 3} gives [[1, 0, 0, -1], ...].
TransformsWriter::TransformsWriter(std::ostream& out,
                                   const PinholeCamera& camera,
                                   const Vector3& origin_value)
    : out_(out) {
  std::string head = "{\n  \"fl_x\": ";
  append_number(head, camera.focal);
  head += ",\n  \"fl_y\": ";
  append_number(head, camera.focal);
  head += ",\n  \"cx\": ";
  append_number(head, camera.cx);
  head += ",\n  \"cy\": ";
  append_number(head, camera.cy);
  head.append(",\n  \"w\": ")
      .append(std::to_string(camera.width))
      .append(",\n  \"h\": ")
      .append(std::to_string(camera.height))
      .append(",\n  \"applied_transform\": [");
  for (std::size_t row = 0; row < 3; ++row) {
    head += row == 0 ? "[" : ", [";
    for (std::size_t col = 0; col < 3; ++col) {
      head += row == col ? "1, " : "0, ";
    }
    append_number(head, -origin_value[row]);
    head += ']';
  }
  head += "],\n  \"frames\": [";
  out_ << head;
}

// first_ decides whether a comma separates this frame from the one before. Each matrix row is a
// row of camera_to_world (row-major) followed by that axis of the position, and the fixed row 0,
// 0, 0, 1 closes the 4x4 matrix.
void TransformsWriter::write(const ExportedPose& pose) {
  text_ = first_ ? "\n    {\"file_path\": " : ",\n    {\"file_path\": ";
  first_ = false;
  append_json_string(text_, pose.name);
  text_ += ", \"transform_matrix\": [";
  for (std::size_t row = 0; row < 3; ++row) {
    text_ += row == 0 ? "[" : ", [";
    for (std::size_t col = 0; col < 3; ++col) {
      append_number(text_, pose.camera_to_world[3 * row + col]);
      text_ += ", ";
    }
    append_number(text_, pose.position[row]);
    text_ += ']';
  }
  text_ += ", [0, 0, 0, 1]]}";
  out_ << text_;
}

// With no frames written, the array closes as "[]" on the line it was opened.
void TransformsWriter::finish() { out_ << (first_ ? "]\n}\n" : "\n  ]\n}\n"); }

OpkCsvWriter::OpkCsvWriter(std::ostream& out) : out_(out) {
  out_ << "name,x,y,z,omega,phi,kappa\n";
}

void OpkCsvWriter::write(const ExportedPose& pose) {
  line_.clear();
  put_csv_field(pose.name, [this](std::string_view piece) { line_ += piece; });
  for (const double v : pose.position) {
    line_ += ',';
    append_number(line_, v);
  }
  for (const double v : pose.angles_in_degrees) {
    line_ += ',';
    append_number(line_, v);
  }
  line_ += '\n';
  out_ << line_;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char k_hex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += k_hex[byte >> 4];
      out += k_hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace photo2eo
