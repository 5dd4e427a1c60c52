"""The one error of the translator: what it does not know, with the file and the line."""


class TranslateError(Exception):
    def __init__(self, file, line, message):
        super().__init__("%s:%d: error: %s" % (file, line, message))
        self.file = file
        self.line = line
        self.message = message
