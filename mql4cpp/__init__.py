"""mql4cpp: a translator of the MQL4 subset of this project's programs into C++ over the terminal
model of tests/terminal (docs/mql4cpp.md)."""
