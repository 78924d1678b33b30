import lib
print lib.twice(21)
print peek$("env", "HOME")
open #1, printer
