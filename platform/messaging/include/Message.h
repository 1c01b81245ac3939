// SPDX-License-Identifier: MIT
// A message: a command code and named fields, each holding one or more values
// of one type.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "AppDefs.h"
#include "EntryRef.h"
#include "Rect.h"
#include "SupportDefs.h"

class BMessage {
public:
    uint32 what = 0;

    BMessage() = default;
    explicit BMessage(uint32 command) : what(command) {}
    // Declaring the copies leaves the class without implicit moves, so std::move on a message
    // still copies all its fields.
    BMessage(const BMessage&) = default;
    BMessage& operator=(const BMessage&) = default;
    ~BMessage() = default;

    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddPoint(const char* name, BPoint point);
    status_t AddRect(const char* name, BRect rect);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddString(const char* name, const char* string);
    // Bytes of any kind (B_MIME_TYPE for a clipboard's data), copied.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes);

    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindPointer(const char* name, void** pointer) const
    {
        return FindPointer(name, 0, pointer);
    }
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindPoint(const char* name, BPoint* point) const;
    status_t FindRect(const char* name, BRect* rect) const;
    status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindString(const char* name, const char** string) const
    {
        return FindString(name, 0, string);
    }
    status_t FindString(const char* name, int32 index, const char** string) const;
    // The bytes stay the message's; they live as long as it is unchanged.
    status_t FindData(const char* name, type_code type, const void** data,
                      ssize_t* numBytes) const;

    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplacePointer(const char* name, const void* pointer);

    // The type and the number of values of a field: B_NAME_NOT_FOUND when
    // there is no field of that name. Either out pointer may be NULL.
    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    // The index-th field of the type (B_ANY_TYPE: of any type): its name,
    // valid while the message is unchanged; B_BAD_INDEX past the last.
    status_t GetInfo(type_code type, int32 index, const char** name, type_code* typeFound,
                     int32* count = nullptr) const;
    bool HasField(const char* name) const { return GetInfo(name, nullptr, nullptr) == B_OK; }
    status_t RemoveName(const char* name);
    int32 CountNames(type_code type = B_ANY_TYPE) const;
    bool IsEmpty() const { return fFields.empty(); }
    void MakeEmpty() { fFields.clear(); }

private:
    using Value = std::variant<int32, int64, bool, float, const void*, BPoint, BRect, entry_ref,
                               std::string>;
    // One type code stands for all the values, so each variant must hold the alternative that
    // belongs to it; the compiler does not check this.
    struct Field {
        std::string name;
        type_code type;
        std::vector<Value> values;
    };

    // The argument's static type picks the variant's alternative. A bare const char* would become
    // a const void*, so text must be passed as a std::string.
    status_t Add(const char* name, type_code type, Value value);
    const Value* Find(const char* name, type_code type, int32 index, status_t* error) const;
    status_t Replace(const char* name, type_code type, Value value);

    // Adding or removing can move the elements of these vectors, so a pointer to a Value inside
    // must not be kept across a change of the message.
    std::vector<Field> fFields;
};
