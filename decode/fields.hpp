#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decode/id3v2.hpp"

// A file's tags as a person and a spreadsheet want them: fields with friendly names (title,
// artist, date, track, genre, duration, ...), each from the frame that holds it in any version,
// the ID3v1 tag where the ID3v2 tags have none, several values joined by kJoin.
namespace id3sniff {

// What joins several values of one field.
inline constexpr std::string_view kJoin = "; ";

// The fields of --csv without --fields.
std::vector<std::string> DefaultFields();

// Returns whether --fields knows name: a friendly name, a frame identifier (four capitals or
// digits), or TXXX:DESCRIPTION.
bool KnownField(std::string_view name);

// Returns the genre of index in the ID3v1 list (0-191), or an empty string.
std::string_view GenreName(int index);

// The value of field for the file at path whose tags and audio are tag; error is why it could
// not be read (empty when it could). Empty where the file has none.
std::string FieldValue(std::string_view field, std::string_view path, const DecodedTag& tag,
                       std::string_view error);

// Appends the header row of CSV (RFC 4180, each row ended by LF) for fields.
void AppendCsvHeader(std::string& out, const std::vector<std::string>& fields);
// Appends the file's row: each field's value, quoted where it holds a comma, a quote or a line
// break; text that is no well-formed UTF-8 (a path's bytes) with U+FFFD for each bad byte.
void AppendCsvRow(std::string& out, const std::vector<std::string>& fields, std::string_view path,
                  const DecodedTag& tag, std::string_view error);
// Appends the file as one flat JSON object of fields, in their order: numbers as numbers, text
// as strings, null where the file has none.
void AppendFieldsJson(std::string& out, const std::vector<std::string>& fields,
                      std::string_view path, const DecodedTag& tag, std::string_view error);

}  // namespace id3sniff
