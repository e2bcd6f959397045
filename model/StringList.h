#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// An ordered list of text lines. Its text is every line followed by CR LF,
// the last one included. SQL statements and the report document are held
// in such lists.
class TStringList {
public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  void Delete(std::size_t index) { lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index)); }
  std::size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }

  std::string& operator[](std::size_t index) { return lines_[index]; }
  const std::string& operator[](std::size_t index) const { return lines_[index]; }

  std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
  std::vector<std::string>::const_iterator end() const { return lines_.end(); }

  // Every line followed by CR LF.
  std::string Text() const;

  // Writes Text() to the file, replacing an earlier one; throws
  // std::runtime_error naming the file when it cannot be written.
  void SaveToFile(const std::string& path) const;

  bool operator==(const TStringList&) const = default;

private:
  std::vector<std::string> lines_;
};
