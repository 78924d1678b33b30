open "pkg/data.txt" for reading as #1
line input #1 a$
close #1
print a$
open "out/new.txt" for writing as #2
print #2, a$
close #2
open "/etc/passwd" for reading as #3
