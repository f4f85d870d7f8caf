// A file of another folder in the record's library.
