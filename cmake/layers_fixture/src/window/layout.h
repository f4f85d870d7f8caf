// A file of the window folder that another library holds.
