// Whether a connected box's model text fits the loaded file's family, and
// what the operator is told.
#pragma once

#include "config/model_family.h"

#include <string>
#include <string_view>

struct ModelVerdict {
    enum Kind {
        Accepted,     // confirmation is shown
        Mismatch,     // a group was found but the family differs
        SilentReject, // a QMR230 box on the wrong file: disconnected without a word
        NoGroup,      // the text names no known model
    };
    Kind kind = NoGroup;
    // UTF-8; for Accepted the confirmation, for NoGroup the mismatch text with the model.
    std::string message;
};

// text is the model text as the box sent it (code page 936 bytes): it is
// judged on its bytes, and converted only for the messages.
ModelVerdict JudgeModel(std::string_view text, ModelFamily family);

inline constexpr const char* kModelMismatchText = "导入的配置文件中机顶盒型号与实际机顶盒型号不一致!  请确认!  ";
