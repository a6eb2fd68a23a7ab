#pragma once

#include <cstdint>
#include <string>

// One component's firmware versions as "(1) 1.20, (2) 1.22": each 4-byte
// version field adds its digits and dots, numbered from 1; a field with
// neither adds nothing and takes no number.
class EnclosureVersionList {
public:
    void Append(const uint8_t* field);
    bool Empty() const { return text_.empty(); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    unsigned short count_ = 0;
};
