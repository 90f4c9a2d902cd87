#pragma once
// Numbers typed as words: positions, angles, steps, factors and settings. The grammar
// takes any word there, and the C conversion reads "abc" as 0, "12abc" as 12 and "nan"
// or "inf" as values that switch tests off. So the executor checks a line's number words
// before anything of it runs: each must be one whole finite number, and a setting must
// lie in its range (the table in NumberWords.cpp, which new settings extend). A line
// that fails is refused with a message, logged as an error, and changes nothing.
class velCliThread;

// True when every number word of the parsed line is acceptable; otherwise prints and
// logs why and returns false.
bool numberWordsAcceptable(velCliThread& line);

// The whole word as a number that is finite, also as a float; false otherwise.
bool parseNumberWord(const char* text, double& value);
