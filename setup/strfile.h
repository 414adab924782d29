// CStringFile: named text strings from a plain text file, for the splash program. A name line
// begins with "##", a comment line with "//"; a name's string is the text from the next line
// that is not a comment up to the line break before the next name or comment line. Errors are
// kept as a text (GetError), never thrown.
#pragma once

#include <cstdint>

#define STRFILE_EXPORT __attribute__((visibility("default")))

class STRFILE_EXPORT CStringFile {
public:
    // Reads and indexes the file; with show set, every pair is shown in a message box.
    CStringFile(const char* file_name, int show);
    ~CStringFile();
    // Both copy forms make a copy of their own (buffer and lists), so either object may go first.
    CStringFile(const CStringFile& other);
    CStringFile& operator=(const CStringFile& other);

    const char* GetError();
    // Found: *out gets a copy of the string (malloc; the caller frees it), result 1.
    // Otherwise the error is set and the result is 0.
    int MapString(const char* name, char** out);

private:
    char* FindNextLine(char* text);
    static bool IsCommented(const char* line);
    static bool IsName(const char* line);
    void TerminateName(char* name);
    void TerminateString(char* string);
    void SetError(const char* text);
    void FreeAll();
    void CopyFrom(const CStringFile& other);

    int32_t m_size = 0;   // bytes of text, without the terminator
    int32_t m_count = 0;  // indexed names
    char* m_buffer = nullptr;
    char m_error[1200] = {};
    char* m_error_ref = nullptr;  // null, or m_error
    char** m_names = nullptr;     // into m_buffer
    char** m_strings = nullptr;   // into m_buffer
};
