// The strings-file reader. Names and strings are cut in place in one buffer; the cuts are
// made only after every line has been classified, so a cut never hides a line still to be read.
#include "setup/strfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/dialog.h"
#include "platform/files.h"

namespace {

// Larger files are not strings files: refused as an allocation the reader will not make.
constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

bool CStringFile::IsCommented(const char* line) {
    return line[0] == '/' && line[1] == '/';
}
bool CStringFile::IsName(const char* line) {
    return line[0] == '#' && line[1] == '#';
}

char* CStringFile::FindNextLine(char* text) {
    char* nl = std::strchr(text, '\n');
    if (!nl || nl[1] == '\0') return nullptr;
    return nl + 1;
}

void CStringFile::TerminateName(char* name) {
    while (IsNameChar(*name)) ++name;
    *name = '\0';
}

void CStringFile::TerminateString(char* string) {
    if (IsName(string) || IsCommented(string)) {
        // Its first line is itself a name or a comment: the string is empty. The line must not
        // be cut, so the string becomes the empty text at the buffer's end.
        return;
    }
    for (char* line = FindNextLine(string); line; line = FindNextLine(line)) {
        if (IsName(line) || IsCommented(line)) {
            char* cut = line - 1;  // the line break before it
            if (cut > string && cut[-1] == '\r') --cut;
            *cut = '\0';
            return;
        }
    }
}

void CStringFile::SetError(const char* text) {
    std::snprintf(m_error, sizeof m_error, "%s", text);
    m_error_ref = m_error;
}

void CStringFile::FreeAll() {
    delete[] m_names;
    delete[] m_strings;
    delete[] m_buffer;
    m_names = m_strings = nullptr;
    m_buffer = nullptr;
    m_size = m_count = 0;
}

CStringFile::CStringFile(const char* file_name, int show) {
    m_error_ref = nullptr;
    FILE* f = file_name ? pf::OpenFile(file_name, "rb") : nullptr;
    if (!f) {
        SetError("File not found");
        return;
    }
    // Read as text: a carriage return before a line break goes, as a text-mode read drops it.
    std::string text;
    char block[4096];
    bool too_big = false;
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        if (static_cast<int64_t>(text.size() + n) > kMaxFileSize) {
            too_big = true;
            break;
        }
        text.append(block, n);
    }
    std::fclose(f);
    std::string translated;
    translated.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        translated += text[i];
    }
    char msg[200];
    if (too_big) {
        std::snprintf(msg, sizeof msg, "Could not allocate strfile size of %d bytes.",
                      static_cast<int>(kMaxFileSize + 1));
        SetError(msg);
        return;
    }
    m_size = static_cast<int32_t>(translated.size());
    m_buffer = new (std::nothrow) char[static_cast<size_t>(m_size) + 1];
    if (!m_buffer) {
        std::snprintf(msg, sizeof msg, "Could not allocate strfile size of %d bytes.", m_size);
        SetError(msg);
        m_size = 0;
        return;
    }
    std::memcpy(m_buffer, translated.data(), translated.size());
    m_buffer[m_size] = '\0';
    // A NUL inside the text would end every line there: the text is what comes before it.
    m_size = static_cast<int32_t>(std::strlen(m_buffer));

    int names = 0;
    for (char* line = m_buffer; line; line = FindNextLine(line))
        if (IsName(line)) ++names;
    if (names == 0) {
        SetError("Error: strings file has no string names.");
        FreeAll();
        return;
    }
    m_names = new (std::nothrow) char*[names];
    m_strings = new (std::nothrow) char*[names];
    if (!m_names || !m_strings) {
        std::snprintf(msg, sizeof msg, "Could not allocate strfile size of %d bytes.", m_size);
        SetError(msg);
        FreeAll();
        return;
    }
    int k = 0;
    for (char* line = m_buffer; line; line = FindNextLine(line)) {
        if (!IsName(line)) continue;
        char* name = line + 2;
        while (*name && *name != '\n' && !std::isalnum(static_cast<unsigned char>(*name))) ++name;
        if (!std::isalnum(static_cast<unsigned char>(*name))) {
            SetError("Error: unspecified name in strings file.");
            FreeAll();
            return;
        }
        char* str = FindNextLine(line);
        while (str && IsCommented(str)) str = FindNextLine(str);
        if (!str) {
            std::string cut;
            for (const char* p = name; IsNameChar(*p); ++p) cut += *p;
            char err[sizeof m_error];
            std::snprintf(err, sizeof err, "Error reading string data for the string by the name of %.1000s.",
                          cut.c_str());
            SetError(err);
            FreeAll();
            return;
        }
        m_names[k] = name;
        m_strings[k] = str;
        ++k;
    }
    m_count = k;
    // Strings first: their cuts fall on line breaks before name and comment lines, which the
    // name cuts do not change; an empty string points at the buffer's terminator.
    for (int i = 0; i < m_count; ++i) {
        if (IsName(m_strings[i]) || IsCommented(m_strings[i]))
            m_strings[i] = m_buffer + m_size;
        else
            TerminateString(m_strings[i]);
    }
    for (int i = 0; i < m_count; ++i) TerminateName(m_names[i]);
    if (show) {
        for (int i = 0; i < m_count; ++i) {
            std::string box = "'" + std::string(m_names[i]) + "' = '" + m_strings[i] + "'";
            pf::ShowMessageBox(nullptr, box.c_str(), "", pf::MB_OK_ONLY);
        }
    }
}

CStringFile::~CStringFile() {
    FreeAll();
}

void CStringFile::CopyFrom(const CStringFile& other) {
    std::memcpy(m_error, other.m_error, sizeof m_error);
    m_error_ref = other.m_error_ref ? m_error : nullptr;
    if (!other.m_buffer) return;
    m_buffer = new char[static_cast<size_t>(other.m_size) + 1];
    std::memcpy(m_buffer, other.m_buffer, static_cast<size_t>(other.m_size) + 1);
    m_size = other.m_size;
    if (other.m_count > 0) {
        m_names = new char*[other.m_count];
        m_strings = new char*[other.m_count];
        for (int i = 0; i < other.m_count; ++i) {
            m_names[i] = m_buffer + (other.m_names[i] - other.m_buffer);
            m_strings[i] = m_buffer + (other.m_strings[i] - other.m_buffer);
        }
    }
    m_count = other.m_count;
}

CStringFile::CStringFile(const CStringFile& other) {
    CopyFrom(other);
}

CStringFile& CStringFile::operator=(const CStringFile& other) {
    if (this != &other) {
        FreeAll();
        CopyFrom(other);
    }
    return *this;
}

const char* CStringFile::GetError() {
    return m_error_ref;
}

int CStringFile::MapString(const char* name, char** out) {
    char err[sizeof m_error];
    if (name) {
        for (int i = 0; i < m_count; ++i) {
            if (std::strcmp(m_names[i], name) != 0) continue;
            size_t len = std::strlen(m_strings[i]);
            char* copy = static_cast<char*>(std::malloc(len + 1));
            if (!copy) {
                std::snprintf(err, sizeof err,
                              "Error: could not allocate space for string %.1000s during mapping.", name);
                SetError(err);
                return 0;
            }
            std::memcpy(copy, m_strings[i], len + 1);
            if (out)
                *out = copy;
            else
                std::free(copy);
            return 1;
        }
    }
    std::snprintf(err, sizeof err, "Error: could not find string %.1000s in the strings file.",
                  name ? name : "");
    SetError(err);
    return 0;
}
