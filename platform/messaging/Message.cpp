// SPDX-License-Identifier: MIT
#include "Message.h"

#include <cstring>

// Stores a message's data as a list of named fields, each with one type code and its values in the
// order they were added. The typed Add, Find and Replace methods fix a type code and go through
// the three general ones, which do the matching and choose the error. A name belongs to one field
// only, because Add appends to a field that already has the name and refuses a different type.
// Numbers, pointers, points, rects and refs are copied out; strings and raw data come back as
// pointers into the message, so they must be copied before that field is changed or removed.
status_t BMessage::Add(const char* name, type_code type, Value value)
{
    if (!name)
        return B_BAD_VALUE;
    for (Field& field : fFields) {
        if (field.name == name) {
            if (field.type != type)
                return B_BAD_TYPE;
            field.values.push_back(std::move(value));
            return B_OK;
        }
    }
    // A new field starts with one value already in it, which Replace relies on when it writes to
    // the first.
    fFields.push_back(Field{name, type, {std::move(value)}});
    return B_OK;
}

// The first test that fails picks the error: null name, wrong type, bad index, and last an unknown
// name once the list is exhausted. Every path writes *error, which is why the typed callers can
// leave their status variable uninitialised.
const BMessage::Value* BMessage::Find(const char* name, type_code type, int32 index,
                                      status_t* error) const
{
    if (!name) {
        *error = B_BAD_VALUE;
        return nullptr;
    }
    for (const Field& field : fFields) {
        if (field.name != name)
            continue;
        if (field.type != type) {
            *error = B_BAD_TYPE;
            return nullptr;
        }
        // With two values stored, indexes 0 and 1 pass, while 2 and -1 give B_BAD_INDEX.
        if (index < 0 || size_t(index) >= field.values.size()) {
            *error = B_BAD_INDEX;
            return nullptr;
        }
        *error = B_OK;
        return &field.values[size_t(index)];
    }
    *error = B_NAME_NOT_FOUND;
    return nullptr;
}

// Never creates a field: an unknown name, and here also a null one, gives B_NAME_NOT_FOUND.
status_t BMessage::Replace(const char* name, type_code type, Value value)
{
    for (Field& field : fFields) {
        if (name && field.name == name) {
            if (field.type != type)
                return B_BAD_TYPE;
            // Only the first value changes: replacing with 9 in a field holding 4, 5, 6 leaves 9,
            // 5, 6.
            field.values.at(0) = std::move(value);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::AddInt32(const char* name, int32 value) { return Add(name, B_INT32_TYPE, value); }
status_t BMessage::AddInt64(const char* name, int64 value) { return Add(name, B_INT64_TYPE, value); }
status_t BMessage::AddBool(const char* name, bool value) { return Add(name, B_BOOL_TYPE, value); }
status_t BMessage::AddFloat(const char* name, float value) { return Add(name, B_FLOAT_TYPE, value); }
// Stores the address alone, so whoever adds it must keep the object alive for as long as a
// receiver may follow the pointer.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    return Add(name, B_POINTER_TYPE, pointer);
}
status_t BMessage::AddPoint(const char* name, BPoint point) { return Add(name, B_POINT_TYPE, point); }
status_t BMessage::AddRect(const char* name, BRect rect) { return Add(name, B_RECT_TYPE, rect); }
status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (!ref)
        return B_BAD_VALUE;
    return Add(name, B_REF_TYPE, *ref);
}
status_t BMessage::AddString(const char* name, const char* string)
{
    if (!string)
        return B_BAD_VALUE;
    return Add(name, B_STRING_TYPE, std::string(string));
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    // A null pointer is accepted with zero bytes and adds an empty value.
    if (numBytes < 0 || (data == nullptr && numBytes > 0))
        return B_BAD_VALUE;
    return Add(name, type,
               std::string(static_cast<const char*>(data), static_cast<size_t>(numBytes)));
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
    status_t error = B_OK;
    const Value* found = Find(name, type, 0, &error);
    // Succeeds only for values held as a std::string, as AddString and AddData store them. An
    // int32 from AddInt32 is found under its type code but still ends in B_BAD_TYPE.
    const std::string* bytes = found ? std::get_if<std::string>(found) : nullptr;
    if (!bytes)
        return found ? B_BAD_TYPE : error;
    if (data)
        *data = bytes->data();
    // The terminating zero is not counted: "abc" added with AddString gives 3.
    if (numBytes)
        *numBytes = ssize_t(bytes->size());
    return B_OK;
}

// Every Find writes its out value only on success.
template <typename T>
static status_t Take(const void* found, status_t error, T* out)
{
    if (!found)
        return error;
    // A null out is allowed, so a caller can ask merely whether the value exists.
    if (out)
        *out = *static_cast<const T*>(found);
    return B_OK;
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
    status_t error;
    const Value* v = Find(name, B_INT32_TYPE, index, &error);
    // The address is passed untyped and Take casts it to the type of the out pointer, so the type
    // named in std::get must match that of value. The other Find methods built on Take depend on
    // the same match.
    return Take(v ? &std::get<int32>(*v) : nullptr, error, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const
{
    status_t error;
    const Value* v = Find(name, B_INT64_TYPE, 0, &error);
    return Take(v ? &std::get<int64>(*v) : nullptr, error, value);
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
    status_t error;
    const Value* v = Find(name, B_BOOL_TYPE, 0, &error);
    return Take(v ? &std::get<bool>(*v) : nullptr, error, value);
}

status_t BMessage::FindFloat(const char* name, float* value) const
{
    status_t error;
    const Value* v = Find(name, B_FLOAT_TYPE, 0, &error);
    return Take(v ? &std::get<float>(*v) : nullptr, error, value);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    status_t error;
    const Value* v = Find(name, B_POINTER_TYPE, index, &error);
    if (!v)
        return error;
    // AddPointer took the pointer as const; the cast hands it back without that qualifier.
    if (pointer)
        *pointer = const_cast<void*>(std::get<const void*>(*v));
    return B_OK;
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
    status_t error;
    const Value* v = Find(name, B_POINT_TYPE, 0, &error);
    return Take(v ? &std::get<BPoint>(*v) : nullptr, error, point);
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
    status_t error;
    const Value* v = Find(name, B_RECT_TYPE, 0, &error);
    return Take(v ? &std::get<BRect>(*v) : nullptr, error, rect);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    status_t error;
    const Value* v = Find(name, B_REF_TYPE, index, &error);
    return Take(v ? &std::get<entry_ref>(*v) : nullptr, error, ref);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    status_t error;
    const Value* v = Find(name, B_STRING_TYPE, index, &error);
    if (!v)
        return error;
    if (string)
        *string = std::get<std::string>(*v).c_str();
    return B_OK;
}

status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
    return Replace(name, B_INT32_TYPE, value);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
    return Replace(name, B_POINTER_TYPE, pointer);
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
    for (const Field& field : fFields) {
        if (name && field.name == name) {
            if (type)
                *type = field.type;
            if (count)
                *count = int32(field.values.size());
            return B_OK;
        }
    }
    // An unknown name still sets the count to 0, but leaves *type untouched.
    if (count)
        *count = 0;
    return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveName(const char* name)
{
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (name && it->name == name) {
            // Erasing invalidates the iterator, so the loop must end here; one erase is enough
            // because names are unique. Later fields move up by one index in the indexed GetInfo.
            fFields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

// The index counts only fields of the wanted type. With fields of type int32, string, int32,
// asking for B_INT32_TYPE at index 1 gives the third field.
status_t BMessage::GetInfo(type_code type, int32 index, const char** name, type_code* typeFound,
                           int32* count) const
{
    int32 seen = 0;
    for (const Field& field : fFields) {
        if (type != B_ANY_TYPE && field.type != type)
            continue;
        // The counter advances only after the type test has passed, which keeps the numbering in
        // step with CountNames. A negative index matches nothing and ends in B_BAD_INDEX.
        if (seen++ != index)
            continue;
        if (name)
            *name = field.name.c_str();
        if (typeFound)
            *typeFound = field.type;
        if (count)
            *count = int32(field.values.size());
        return B_OK;
    }
    return B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    for (const Field& field : fFields)
        if (type == B_ANY_TYPE || field.type == type)
            count++;
    return count;
}
