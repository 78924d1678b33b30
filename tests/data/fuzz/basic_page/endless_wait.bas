print "a"
wait 1e9
print "b"
