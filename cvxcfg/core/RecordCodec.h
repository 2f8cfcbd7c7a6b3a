// RecordCodec: settings records as keys
//
// Each settings record is stored as one section of a text configuration
// file, one key per field: texts as escaped text, numbers in decimal,
// booleans and flag bits as the byte or bit value, the bytes the
// configurator does not interpret (and the alignment bytes) as hex, and the
// SMTP password through a SecretCodec. Every byte of the record belongs to
// exactly one key, so a decode after an encode gives the same record byte
// for byte (text fields come back NUL-padded behind their text).
//
// A decode starts from the factory defaults: a key that is missing or holds
// an unreadable value keeps the default of its field. The section must
// carry the format key, otherwise the file is not a settings file and the
// decode fails.
#pragma once

#include "cvxcfg/core/SettingsStore.h"

#include <cstddef>
#include <cstdint>

namespace cvxcfg {

enum class FieldKind { Text, Int32, UInt32, Byte, Bit, Bytes, Secret };

struct FieldDesc {
    const char* Key;
    size_t Offset;
    size_t Size;
    FieldKind Kind;
    uint8_t Mask; ///< Bit fields: the bits of the byte this key holds
};

struct RecordLayout {
    const char* Section;
    size_t Size;
    const FieldDesc* Fields;
    size_t Count;
};

extern const RecordLayout UpsSrvLayout;
extern const RecordLayout ShutSrvLayout;
extern const RecordLayout ClientLayout;

/// Name and value of the format key every section carries.
extern const char* const FormatKey;
extern const char* const FormatValue;

/// false when a key could not be written or a secret not protected.
bool EncodeRecord(const RecordLayout& layout, const void* record, SettingsStore& store,
                  SecretCodec* secrets);
/// record holds the defaults on entry; false when the format key is missing.
bool DecodeRecord(const RecordLayout& layout, SettingsStore& store, void* record,
                  SecretCodec* secrets);
/// value is a readable value of the field (the way a decode would take it).
bool FieldReadable(const FieldDesc& field, const std::string& value, SecretCodec* secrets);
/// The section holds the whole record: the format key and every field's key
/// with a readable value (the secret one included).
bool RecordIsWhole(const RecordLayout& layout, SettingsStore& store, SecretCodec* secrets);

} // namespace cvxcfg
