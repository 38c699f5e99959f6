// The engines file's texts (GBK), in one place.
#pragma once

#include "search/engines_file.h"

#include <string>

namespace veldrane {

// What is wrong at one line, without the line: "“encoding”须是以下之一：form、verbatim、utf8-percent".
std::string EnginesProblemText(const EnginesFileProblem& problem);

// The error box at start: the file named, then why it was not read, or the first faulty lines.
std::string EnginesFileFaultText(const EnginesFileFault& fault);

}  // namespace veldrane
