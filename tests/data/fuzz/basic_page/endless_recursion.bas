sub r(n)
return r(n+1)
end sub
print r(1)
