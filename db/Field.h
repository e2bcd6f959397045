#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class OdbcCursor;

// One column of the current row of an open cursor. Reads convert the value:
// a NULL reads as empty text or 0; a text that is not a number raises
// EDBError naming the field.
class TField {
public:
  TField(const OdbcCursor& cursor, std::size_t column, std::string name)
      : cursor_(&cursor), column_(column), name_(std::move(name)) {}

  const std::string& FieldName() const { return name_; }
  bool IsNull() const;
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;

private:
  const OdbcCursor* cursor_;
  std::size_t column_;
  std::string name_;
};

// The fields of a result, in column order.
class TFields {
public:
  std::size_t Count() const { return fields_.size(); }
  TField& operator[](std::size_t index);
  const TField& operator[](std::size_t index) const;
  // The first field whose name equals `name` ignoring ASCII case, or nullptr.
  TField* FindField(std::string_view name);
  // As FindField, but raises EDBError "Field 'name' not found" when none matches.
  TField& FieldByName(std::string_view name);

  void Clear() { fields_.clear(); }
  void Add(TField field) { fields_.push_back(std::move(field)); }

private:
  std::vector<TField> fields_;
};
