dim a$(100)
for i = 1 to 100 : a$(i) = str$(i) + "x" : next i
x = system("true")
input z$
